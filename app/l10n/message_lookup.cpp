/*
 * Turns embedded JSON catalogues into lookup tables and fills messages from them. findExactCatalog
 * loads a catalogue through loadEmbedded and MessageLookup::parse on the first request and keeps
 * the result in a static slot. MessageLookup::evaluate then answers by message kind and leaves
 * plurals to choosePluralForm. A malformed entry costs only itself, while a malformed document
 * costs the whole catalogue; callers see either as an empty optional or a null pointer.
 */
#include "app/l10n/message_lookup.h"

#include <QFile>
#include <QLocale>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>

namespace brisel::l10n {
namespace {

Q_LOGGING_CATEGORY(lcL10n, "brisel.l10n")

const QString kArg = QStringLiteral("{arg}");
const QString kCount = QStringLiteral("{count}");

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A text yields none even when it spells a number, so evaluate refuses "5" as a plural count but
// takes 5.
std::optional<double> numberOf(const MessageArgument& argument) {
    if (const auto* whole = std::get_if<qint64>(&argument)) {
        return double(*whole);
    }
    if (const auto* real = std::get_if<double>(&argument)) {
        return *real;
    }
    return std::nullopt;
}

// The JSON shape alone decides the kind. `problem` is written only when none is returned, and must
// not be null.
std::optional<Message> parseMessage(const nlohmann::ordered_json& value, QString* problem) {
    Message message;
    if (value.is_string()) {
        message.text = fromUtf8(value.get<std::string>());
        return message;
    }
    // Exactly one member is allowed, so an object holding both "template" and "plural" is refused
    // rather than one of them being picked.
    if (!value.is_object() || value.size() != 1) {
        *problem = QStringLiteral("not a text, template or plural");
        return std::nullopt;
    }
    if (const auto it = value.find("template"); it != value.end()) {
        if (!it->is_string()) {
            *problem = QStringLiteral("template is not a text");
            return std::nullopt;
        }
        message.kind = Message::Kind::Template;
        message.text = fromUtf8(it->get<std::string>());
        // Evaluation replaces every "{arg}" it finds, so a text with none would drop the argument
        // and one with two would repeat it.
        if (message.text.count(kArg) != 1) {
            *problem = QStringLiteral("template must hold {arg} once");
            return std::nullopt;
        }
        return message;
    }
    if (const auto it = value.find("plural"); it != value.end() && it->is_object()) {
        message.kind = Message::Kind::Plural;
        for (const auto& [name, form] : it->items()) {
            const auto category = pluralCategoryFromName(fromUtf8(name));
            if (!category || !form.is_string()) {
                *problem = QStringLiteral("unknown plural form %1").arg(fromUtf8(name));
                return std::nullopt;
            }
            message.forms[*category] = fromUtf8(form.get<std::string>());
        }
        // The other form is the last resort of choosePluralForm; requiring it here means that a
        // parsed plural has a form for every count.
        if (!message.forms.contains(PluralCategory::Other)) {
            *problem = QStringLiteral("plural without an other form");
            return std::nullopt;
        }
        return message;
    }
    *problem = QStringLiteral("not a text, template or plural");
    return std::nullopt;
}

// A missing resource gives none without a log line. Problems found by the parser are logged, and
// the entries that did parse are still returned.
std::optional<MessageLookup> loadEmbedded(const QString& name) {
    QFile file(QStringLiteral(":/brisel/l10n/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QStringList problems;
    auto lookup = MessageLookup::parse(name, file.readAll(), &problems);
    for (const QString& problem : problems) {
        qCWarning(lcL10n) << "catalogue" << name << problem;
    }
    return lookup;
}

}  // namespace

QString argumentText(const MessageArgument& argument) {
    if (const auto* text = std::get_if<QString>(&argument)) {
        return *text;
    }
    if (const auto* whole = std::get_if<qint64>(&argument)) {
        return QString::number(*whole);
    }
    // Only double is left at this point. The shortest precision writes just the digits needed to
    // read the same value back, so 0.1 stays "0.1".
    return QString::number(std::get<double>(argument), 'g', QLocale::FloatingPointShortest);
}

std::optional<MessageLookup> MessageLookup::parse(const QString& localeName, const QByteArray& document,
                                                  QStringList* problems) {
    // The last argument turns parse exceptions off, so malformed input comes back as a discarded
    // value. The ordered JSON type keeps the members in document order, on which keys_ relies.
    const auto json = nlohmann::ordered_json::parse(document.begin(), document.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        if (problems != nullptr) {
            problems->append(QStringLiteral("not a JSON object"));
        }
        return std::nullopt;
    }
    MessageLookup lookup;
    lookup.localeName_ = localeName;
    lookup.keys_.reserve(qsizetype(json.size()));
    lookup.messages_.reserve(qsizetype(json.size()));
    for (const auto& [rawKey, value] : json.items()) {
        const QString key = fromUtf8(rawKey);
        QString problem;
        auto message = parseMessage(value, &problem);
        if (!message) {
            if (problems != nullptr) {
                problems->append(QStringLiteral("%1: %2").arg(key, problem));
            }
            continue;
        }
        lookup.keys_.append(key);
        lookup.messages_.insert(key, std::move(*message));
    }
    return lookup;
}

// The result points into the hash, so it is valid only while this lookup exists.
const Message* MessageLookup::message(const QString& key) const {
    const auto it = messages_.constFind(key);
    return it == messages_.cend() ? nullptr : &*it;
}

// An argument count that does not suit the kind gives none instead of a half-filled text: a
// template asked without an argument never shows its raw "{arg}".
std::optional<QString> MessageLookup::evaluate(const QString& key,
                                               std::span<const MessageArgument> arguments) const {
    const Message* found = message(key);
    if (found == nullptr) {
        return std::nullopt;
    }
    switch (found->kind) {
        case Message::Kind::Plain:
            if (!arguments.empty()) {
                return std::nullopt;
            }
            return found->text;
        case Message::Kind::Template: {
            if (arguments.size() != 1) {
                return std::nullopt;
            }
            QString text = found->text;
            return text.replace(kArg, argumentText(arguments.front()));
        }
        case Message::Kind::Plural: {
            if (arguments.size() != 1) {
                return std::nullopt;
            }
            const auto count = numberOf(arguments.front());
            if (!count) {
                return std::nullopt;
            }
            return choosePluralForm(*found, localeName_, *count);
        }
    }
    return std::nullopt;
}

std::optional<QString> choosePluralForm(const Message& message, const QString& ruleLocale, double count) {
    auto form = message.forms.end();
    // Exactly 1 tries the one form before the locale's rule is asked. If that form is absent, the
    // search goes on as for other counts, by category and then to the other form.
    if (count == 1) {
        form = message.forms.find(PluralCategory::One);
    }
    if (form == message.forms.end()) {
        form = message.forms.find(pluralCategory(ruleLocale, count));
    }
    if (form == message.forms.end()) {
        form = message.forms.find(PluralCategory::Other);
    }
    if (form == message.forms.end()) {
        return std::nullopt;
    }
    QString text = form->second;
    const double whole = std::floor(count);
    // Whole counts are written as integers, so 5.0 becomes "5" and 2.5 stays "2.5". The bound lies
    // below 2^53, up to which a double holds whole numbers exactly, and keeps the cast within
    // qint64. Infinity fails the bound and NaN fails the equality, so neither is cast.
    const QString countText = whole == count && std::fabs(count) < 9.0e15
                                  ? QString::number(qint64(count))
                                  : QString::number(count, 'g', QLocale::FloatingPointShortest);
    return text.replace(kCount, countText);
}

QStringList catalogNames() {
    return {QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("ru"), QStringLiteral("zh_CN")};
}

const MessageLookup* findExactCatalog(const QString& name) {
    struct Slot {
        std::once_flag once;
        std::optional<MessageLookup> lookup;
    };
    // Slots are indexed by position in catalogNames(), so the array must have at least as many
    // elements as that list; a fifth name needs a fifth slot. Being static, they keep the returned
    // pointers valid.
    static Slot built[4];
    const qsizetype index = catalogNames().indexOf(name);
    if (index < 0) {
        return nullptr;
    }
    Slot& slot = built[index];
    // Concurrent first callers wait for one load. A failed load also counts as done: the slot
    // stays empty and later calls return null without trying again.
    std::call_once(slot.once, [&] { slot.lookup = loadEmbedded(name); });
    return slot.lookup ? &*slot.lookup : nullptr;
}

}  // namespace brisel::l10n
