#pragma once

#include "app/l10n/message_lookup.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>

namespace brisel {

// A locale as the views name it: a language code with an optional script and
// country code. Deprecated codes are replaced by their preferred values
// ("iw" -> "he", "BU" -> "MM").
class Locale {
  public:
    explicit Locale(const QString& languageCode, std::optional<QString> countryCode = std::nullopt);
    static Locale fromSubtags(const QString& languageCode, std::optional<QString> scriptCode,
                              std::optional<QString> countryCode);
    // The language and country of a Qt locale (its name(), e.g. "zh_CN").
    static Locale fromQLocale(const QLocale& locale);
    // "zh_CN", "zh-Hans-CN", "en": language, then an optional four-letter
    // script, then an optional country.
    static Locale fromString(const QString& text);

    const QString& languageCode() const { return languageCode_; }
    const std::optional<QString>& scriptCode() const { return scriptCode_; }
    const std::optional<QString>& countryCode() const { return countryCode_; }

    // Language, script and country joined by "_" where present.
    QString toString() const;

    friend bool operator==(const Locale&, const Locale&) = default;

  private:
    Locale() = default;

    QString languageCode_;
    std::optional<QString> scriptCode_;
    std::optional<QString> countryCode_;
};

// Every user-visible text of the general client, by key, in the language of
// the last load. Instances carry no state: every instance answers in the
// current language, also one made before the last change.
class AppLocalizations {
  public:
    // The interface languages, in order: en, ja, ru, zh_CN.
    static QList<Locale> supportedLocales();

    // Switches the calling thread's language to `locale` and returns a new
    // instance, which also becomes current(). Never fails: a locale that no
    // catalogue serves still becomes the default locale (texts then fall back
    // to English, run-time keys to themselves).
    static std::shared_ptr<AppLocalizations> load(const Locale& locale);

    // The instance made by the last load. Throws std::logic_error before the
    // first load.
    static std::shared_ptr<AppLocalizations> current();
    static bool hasCurrent();

    // The run-time lookup of a key built by the caller ("action_" + a hot-key
    // action, a navigation label, a locale name, ...): its text in the
    // current catalogue, or the key itself.
    static QString lookup(const QString& key);

    // A message function asked by key at run time: the template filled with
    // `argument`, or the plural form for it (a count). A fixed text ignores
    // the argument; an unknown key comes back as itself.
    static QString format(const QString& key, const l10n::MessageArgument& argument);

    // The English message of a key (none for an unknown key).
    static const l10n::Message* englishMessage(const QString& key);

#define BRISEL_L10N_PLAIN(name, key) QString name() const;
#define BRISEL_L10N_TEXT(name, key) QString name(const QString& value) const;
#define BRISEL_L10N_COUNT(name, key) QString name(qint64 count) const;
#define BRISEL_L10N_PLURAL(name, key) QString name(qint64 count) const;
#include "app/l10n/app_localizations_keys.inc"
#undef BRISEL_L10N_PLAIN
#undef BRISEL_L10N_TEXT
#undef BRISEL_L10N_COUNT
#undef BRISEL_L10N_PLURAL
};

// The loader of AppLocalizations for the view tree.
class AppLocalizationDelegate {
  public:
    // True when the locale's language is one of the interface languages;
    // script and country are not compared.
    bool isSupported(const Locale& locale) const;
    std::shared_ptr<AppLocalizations> load(const Locale& locale) const;
};

// The name a locale is loaded under: the language code alone when the locale
// carries an empty country code, else its text form, in canonical form.
QString localeNameFor(const Locale& locale);

}  // namespace brisel
