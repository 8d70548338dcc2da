/*
 * Resolves message keys to text in the loaded language, with English behind it, and normalizes the
 * locales that choose the language. load turns a locale into a catalogue name, prepares its
 * messages and makes the new object current; until then current throws. The generated accessors go
 * through the plain, template and plural helpers, which fetch the English message first to have a
 * fallback. A key without an English message falls back to the key itself in plain and template
 * texts.
 */
#include "app/l10n/app_localizations.h"

#include "app/l10n/locale_names.h"
#include "app/l10n/message_state.h"

#include <QHash>

#include <array>
#include <stdexcept>
#include <utility>

namespace brisel {
namespace {

// Deprecated language and region codes and the codes that replaced them.
constexpr std::array<std::pair<QStringView, QStringView>, 5> kReplacedLanguages{
    {{u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"}}};
constexpr std::array<std::pair<QStringView, QStringView>, 6> kReplacedRegions{
    {{u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"}, {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"}}};

// Replaces a code in one step, comparing case as written: "iw" becomes "he", while "IW" or an
// unlisted code comes back unchanged.
template <std::size_t N>
QString replacedCode(const std::array<std::pair<QStringView, QStringView>, N>& table, const QString& code) {
    for (const auto& [old, current] : table) {
        if (code == old) {
            return current.toString();
        }
    }
    return code;
}

QString preferredLanguage(const QString& code) { return replacedCode(kReplacedLanguages, code); }

// An absent region stays absent rather than becoming empty; localeNameFor treats the two
// differently.
std::optional<QString> preferredRegion(const std::optional<QString>& code) {
    if (!code) {
        return code;
    }
    return replacedCode(kReplacedRegions, *code);
}

QString englishText(const QString& key) {
    const l10n::Message* english = AppLocalizations::englishMessage(key);
    return english != nullptr ? english->text : key;
}

QString plainText(const QString& key) { return l10n::message(englishText(key), key).value_or(key); }

QString templateText(const QString& key, const l10n::MessageArgument& argument) {
    // The fallback gets its argument before the lookup, so no placeholder is left if it ends up
    // being shown: "Delete {arg}?" with "x" becomes "Delete x?".
    QString fallback = englishText(key);
    fallback.replace(QStringLiteral("{arg}"), l10n::argumentText(argument));
    // The span covers just the caller's argument, which outlives the call.
    return l10n::message(fallback, key, std::span(&argument, 1)).value_or(fallback);
}

QString pluralText(const QString& key, qint64 count) {
    const l10n::Message* english = AppLocalizations::englishMessage(key);
    // An empty plural message stands in when English has none, since pluralMessage takes a
    // reference and cannot be given null.
    const l10n::Message none{l10n::Message::Kind::Plural, {}, {}};
    return l10n::pluralMessage(key, l10n::MessageArgument(count), english != nullptr ? *english : none);
}

}  // namespace

// Old codes are replaced on construction, so locales compare by their current codes: "iw" with
// "BU" is held as "he" with "MM".
Locale::Locale(const QString& languageCode, std::optional<QString> countryCode)
    : languageCode_(preferredLanguage(languageCode)), countryCode_(preferredRegion(countryCode)) {}

Locale Locale::fromSubtags(const QString& languageCode, std::optional<QString> scriptCode,
                           std::optional<QString> countryCode) {
    // The constructor replaces the language and region codes; the script is then stored as given.
    Locale locale(languageCode, std::move(countryCode));
    locale.scriptCode_ = std::move(scriptCode);
    return locale;
}

Locale Locale::fromQLocale(const QLocale& locale) { return fromString(locale.name()); }

Locale Locale::fromString(const QString& text) {
    QString normalized = text;
    // Both separators are accepted: "zh-Hans-CN" and "zh_Hans_CN" give the same locale. Parts
    // after the third are ignored.
    normalized.replace(u'-', u'_');
    const QStringList parts = normalized.split(u'_');
    if (parts.size() >= 3) {
        return fromSubtags(parts[0], parts[1], parts[2]);
    }
    if (parts.size() == 2) {
        // Of two parts, a second one of four characters is a script, any other a region: "zh_Hant"
        // has no region, "zh_CN" no script.
        if (parts[1].size() == 4) {
            return fromSubtags(parts[0], parts[1], std::nullopt);
        }
        return Locale(parts[0], parts[1]);
    }
    // Splitting an empty text gives one empty part, so the language is empty then.
    return Locale(parts.value(0));
}

QString Locale::toString() const {
    QString text = languageCode_;
    if (scriptCode_) {
        text += u'_' + *scriptCode_;
    }
    if (countryCode_) {
        text += u'_' + *countryCode_;
    }
    return text;
}

// An empty region would leave a trailing underscore in toString, "en_" for "en", so the language
// alone is used in that case.
QString localeNameFor(const Locale& locale) {
    const QString name =
        locale.countryCode() && locale.countryCode()->isEmpty() ? locale.languageCode() : locale.toString();
    return l10n::canonicalizedLocale(name);
}

QList<Locale> AppLocalizations::supportedLocales() {
    return {Locale(QStringLiteral("en")), Locale(QStringLiteral("ja")), Locale(QStringLiteral("ru")),
            Locale(QStringLiteral("zh"), QStringLiteral("CN"))};
}

std::shared_ptr<AppLocalizations> AppLocalizations::load(const Locale& locale) {
    const QString name = localeNameFor(locale);
    // The new object becomes current last, once the messages and the default locale are in place
    // for its name.
    l10n::initializeMessages(name);
    l10n::setDefaultLocale(name);
    auto loaded = std::make_shared<AppLocalizations>();
    l10n::setCurrentLocalizations(loaded);
    return loaded;
}

std::shared_ptr<AppLocalizations> AppLocalizations::current() {
    auto current = l10n::currentLocalizations();
    if (!current) {
        throw std::logic_error("no language has been loaded yet");
    }
    return current;
}

bool AppLocalizations::hasCurrent() { return l10n::currentLocalizations() != nullptr; }

QString AppLocalizations::lookup(const QString& key) { return l10n::lookup(key); }

QString AppLocalizations::format(const QString& key, const l10n::MessageArgument& argument) {
    const l10n::Message* english = englishMessage(key);
    // The English message decides the kind, so a key without one is returned as it is, even if the
    // current language has a text for it.
    if (english == nullptr) {
        return key;
    }
    switch (english->kind) {
        case l10n::Message::Kind::Plain:
            // A plain message has no place for the argument, which is dropped.
            return lookup(key);
        case l10n::Message::Kind::Template:
            return templateText(key, argument);
        case l10n::Message::Kind::Plural:
            return l10n::pluralMessage(key, argument, *english);
    }
    return key;
}

// Gives null both when the English catalogue is not found and when it lacks the key; callers must
// test for it.
const l10n::Message* AppLocalizations::englishMessage(const QString& key) {
    const l10n::MessageLookup* english = l10n::findExactCatalog(QStringLiteral("en"));
    return english != nullptr ? english->message(key) : nullptr;
}

// Each macro turns one entry of the included key list into a member definition, with #key making
// the catalogue key from the bare word. They must be defined before the include and are undefined
// after it, so that they do not leak into later code.
#define BRISEL_L10N_PLAIN(name, key) \
    QString AppLocalizations::name() const { return plainText(QStringLiteral(#key)); }
#define BRISEL_L10N_TEXT(name, key)                              \
    QString AppLocalizations::name(const QString& value) const { \
        return templateText(QStringLiteral(#key), value);        \
    }
// A number set into a template, without choosing a plural form; BRISEL_L10N_PLURAL is the one that
// chooses.
#define BRISEL_L10N_COUNT(name, key) \
    QString AppLocalizations::name(qint64 count) const { return templateText(QStringLiteral(#key), count); }
#define BRISEL_L10N_PLURAL(name, key) \
    QString AppLocalizations::name(qint64 count) const { return pluralText(QStringLiteral(#key), count); }
#include "app/l10n/app_localizations_keys.inc"
#undef BRISEL_L10N_PLAIN
#undef BRISEL_L10N_TEXT
#undef BRISEL_L10N_COUNT
#undef BRISEL_L10N_PLURAL

bool AppLocalizationDelegate::isSupported(const Locale& locale) const {
    for (const Locale& supported : AppLocalizations::supportedLocales()) {
        // Only the language counts: "zh_TW" is supported through the listed "zh_CN", while "fr" is
        // not.
        if (supported.languageCode() == locale.languageCode()) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<AppLocalizations> AppLocalizationDelegate::load(const Locale& locale) const {
    return AppLocalizations::load(locale);
}

}  // namespace brisel
