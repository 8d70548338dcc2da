#include "app/l10n/message_state.h"

#include "app/l10n/locale_names.h"

#include <QHash>
#include <QSet>

namespace brisel::l10n {
namespace {

struct State {
    std::optional<QString> defaultLocale;
    bool registryInstalled = false;
    QHash<QString, const MessageLookup*> registry;
    // The last locale name asked, with the catalogue (or none) found for it.
    std::optional<std::pair<QString, const MessageLookup*>> cache;
};

State& state() {
    thread_local State perThread;
    return perThread;
}

// The entries of the locale table: every carried catalogue name. Their
// loaders have nothing to do, the catalogues being part of the module.
bool inLocaleTable(const QString& name) { return catalogNames().contains(name); }

bool messagesExistFor(const QString& name) { return findExactCatalog(name) != nullptr; }

const MessageLookup* findGeneratedMessagesFor(const QString& name) {
    const QString matched = matchLocale(name, messagesExistFor);
    return matched.isEmpty() ? nullptr : findExactCatalog(matched);
}

const MessageLookup* catalogFor(const QString& locale) {
    State& s = state();
    if (s.cache && s.cache->first == locale) {
        return s.cache->second;
    }
    QString matched = matchLocale(locale, [&s](const QString& name) { return s.registry.contains(name); });
    if (matched.isEmpty()) {
        matched = locale;
    }
    const MessageLookup* found = s.registry.value(matched, nullptr);
    s.cache.emplace(locale, found);
    return found;
}

}  // namespace

QString defaultLocale() {
    State& s = state();
    if (!s.defaultLocale) {
        s.defaultLocale = QStringLiteral("en_US");
    }
    return *s.defaultLocale;
}

void setDefaultLocale(const QString& name) { state().defaultLocale = name; }

bool initializeMessages(const QString& name) {
    const QString matched = matchLocale(name, inLocaleTable);
    if (matched.isEmpty()) {
        return false;
    }
    State& s = state();
    s.registryInstalled = true;
    if (s.registry.contains(matched)) {
        return true;
    }
    const QString canonical = canonicalizedLocale(matched);
    if (const MessageLookup* catalog = findGeneratedMessagesFor(canonical)) {
        s.registry.insert(matched, catalog);
        s.registry.insert(canonical, catalog);
        // The remembered locale may be one that the new catalogue serves
        // (en_AU once en arrives), so the memory goes with every registration.
        s.cache.reset();
    }
    return true;
}

std::optional<QString> message(const std::optional<QString>& text, const QString& key,
                               std::span<const MessageArgument> arguments) {
    if (!state().registryInstalled) {
        return text;
    }
    const MessageLookup* catalog = catalogFor(defaultLocale());
    if (catalog == nullptr) {
        return text;
    }
    const QString name = key.isEmpty() ? text.value_or(QString()) : key;
    if (name.isEmpty()) {
        return text;
    }
    if (auto result = catalog->evaluate(name, arguments)) {
        return result;
    }
    return text;
}

QString lookup(const QString& key) { return message(key, QString()).value_or(key); }

QString pluralMessage(const QString& key, const MessageArgument& count, const Message& ownForms) {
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
    return choosePluralForm(ownForms, defaultLocale(), number).value_or(key);
}

void resetMessageState() { state() = State{}; }

bool isRegistered(const QString& name) { return state().registry.contains(name); }

int registeredCatalogCount() {
    const auto& registry = state().registry;
    return int(QSet<const MessageLookup*>(registry.cbegin(), registry.cend()).size());
}

}  // namespace brisel::l10n
