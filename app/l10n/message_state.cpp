/*
 * Holds the active language of each thread and answers messages from it. A thread binds a
 * MessageState through ScopedMessageState, after which initializeMessages registers a catalogue
 * and setDefaultLocale selects the locale to read. message() goes from that locale through the
 * cache and registry to a catalogue, and hands back the caller's own text when nothing fits.
 * Reading without a bound state falls back quietly, whereas changing the state there ends the
 * program.
 */
#include "app/l10n/message_state.h"

#include "app/l10n/locale_names.h"

#include <QHash>

namespace brisel::l10n {

struct MessageStateAccess {
    static std::optional<QString>& defaultLocale(MessageState& s) { return s.defaultLocale_; }
    static bool& registryInstalled(MessageState& s) { return s.registryInstalled_; }
    static QHash<QString, const MessageLookup*>& registry(MessageState& s) { return s.registry_; }
    static std::optional<std::pair<QString, const MessageLookup*>>& cache(MessageState& s) {
        return s.cache_;
    }
    static std::shared_ptr<AppLocalizations>& current(MessageState& s) { return s.current_; }
    // current_ is left alone, so currentLocalizations() still returns the last instance after a
    // reset, although messages then fall back to the callers' texts.
    static void reset(MessageState& s) {
        s.defaultLocale_.reset();
        s.registryInstalled_ = false;
        s.registry_.clear();
        s.cache_.reset();
    }
};

namespace {

using Access = MessageStateAccess;

// The state bound to this thread; owned by whoever bound it.
thread_local MessageState* bound = nullptr;

MessageState& boundState(const char* change) {
    if (bound == nullptr) {
        qFatal("l10n: %s on a thread without a message state", change);
    }
    return *bound;
}

// The entries of the locale table: every carried catalogue name. Their
// loaders have nothing to do, the catalogues being part of the module.
bool inLocaleTable(const QString& name) { return catalogNames().contains(name); }

bool messagesExistFor(const QString& name) { return findExactCatalog(name) != nullptr; }

const MessageLookup* findGeneratedMessagesFor(const QString& name) {
    const QString matched = matchLocale(name, messagesExistFor);
    return matched.isEmpty() ? nullptr : findExactCatalog(matched);
}

// Remembers one locale with its result, including a null one. The entry is keyed by locale, so a
// changed default locale misses it by itself, but a new registration must clear it.
const MessageLookup* catalogFor(MessageState& s, const QString& locale) {
    auto& cache = Access::cache(s);
    if (cache && cache->first == locale) {
        return cache->second;
    }
    const auto& registry = Access::registry(s);
    // Matches against the registered names only; a carried catalogue that was never initialized is
    // not found here.
    QString matched =
        matchLocale(locale, [&registry](const QString& name) { return registry.contains(name); });
    if (matched.isEmpty()) {
        matched = locale;
    }
    const MessageLookup* found = registry.value(matched, nullptr);
    cache.emplace(locale, found);
    return found;
}

}  // namespace

// Bindings nest by remembering the previous one, so they must end in reverse order and on the
// thread that made them. The state must outlive its binding.
ScopedMessageState::ScopedMessageState(MessageState& state) : previous_(bound) { bound = &state; }

ScopedMessageState::~ScopedMessageState() { bound = previous_; }

QString defaultLocale() {
    if (bound == nullptr) {
        return QStringLiteral("en_US");
    }
    auto& locale = Access::defaultLocale(*bound);
    if (!locale) {
        locale = QStringLiteral("en_US");
    }
    return *locale;
}

void setDefaultLocale(const QString& name) { Access::defaultLocale(boundState("setDefaultLocale")) = name; }

bool initializeMessages(const QString& name) {
    // "en_US" reaches the table as "en", its short form. A name with no match, such as "fr",
    // returns false before the thread's state is needed.
    const QString matched = matchLocale(name, inLocaleTable);
    if (matched.isEmpty()) {
        return false;
    }
    MessageState& s = boundState("initializeMessages");
    Access::registryInstalled(s) = true;
    auto& registry = Access::registry(s);
    // Repeating a registration changes nothing, so the remembered locale can stay.
    if (registry.contains(matched)) {
        return true;
    }
    const QString canonical = canonicalizedLocale(matched);
    if (const MessageLookup* catalog = findGeneratedMessagesFor(canonical)) {
        registry.insert(matched, catalog);
        registry.insert(canonical, catalog);
        // The remembered locale may be one that the new catalogue serves
        // (en_AU once en arrives), so the memory goes with every registration.
        Access::cache(s).reset();
    }
    return true;
}

std::optional<QString> message(const std::optional<QString>& text, const QString& key,
                               std::span<const MessageArgument> arguments) {
    if (bound == nullptr || !Access::registryInstalled(*bound)) {
        return text;
    }
    const MessageLookup* catalog = catalogFor(*bound, defaultLocale());
    if (catalog == nullptr) {
        return text;
    }
    // An empty key makes the text its own key, which is how lookup() asks.
    const QString name = key.isEmpty() ? text.value_or(QString()) : key;
    if (name.isEmpty()) {
        return text;
    }
    if (auto result = catalog->evaluate(name, arguments)) {
        return result;
    }
    return text;
}

// A key whose message needs an argument does not evaluate without one, so it comes back as itself.
QString lookup(const QString& key) { return message(key, QString()).value_or(key); }

QString pluralMessage(const QString& key, const MessageArgument& count, const Message& ownForms) {
    // Passing no text makes a miss distinguishable from a found message, so ownForms is used only
    // on a miss.
    if (auto text = message(std::nullopt, key, std::span(&count, 1))) {
        return *text;
    }
    double number = 0;
    if (const auto* whole = std::get_if<qint64>(&count)) {
        number = double(*whole);
    } else if (const auto* real = std::get_if<double>(&count)) {
        number = *real;
    } else {
        return key;
    }
    // The default locale's rule picks among ownForms too; the key is the answer when no form fits.
    return choosePluralForm(ownForms, defaultLocale(), number).value_or(key);
}

void resetMessageState() {
    if (bound != nullptr) {
        Access::reset(*bound);
    }
}

std::shared_ptr<AppLocalizations> currentLocalizations() {
    return bound != nullptr ? Access::current(*bound) : nullptr;
}

void setCurrentLocalizations(std::shared_ptr<AppLocalizations> localizations) {
    Access::current(boundState("loading a language")) = std::move(localizations);
}

}  // namespace brisel::l10n
