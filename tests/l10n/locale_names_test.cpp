/*
 * Checks locale names as tables of input and expected text. The first tests take a name apart into
 * its canonical, language-and-region and short forms and swap old language codes for new ones.
 * matchLocale then tries such forms in turn against a predicate until one is accepted, first with
 * made-up lists and then with the real catalogue names. The last test covers the other direction,
 * from a Locale object to the name its messages are loaded under.
 */
#include "app/l10n/locale_names.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/message_lookup.h"

#include <gtest/gtest.h>

namespace brisel::l10n {
namespace {

// One input with the text expected from each of three functions. The fields stay const char* so
// that the input can be streamed as it is into a failure message.
struct FormCase {
    const char* name;
    const char* canonical;
    const char* languageAndRegion;
    const char* shortName;
};

TEST(LocaleNames, FormsOfAName) {
    const FormCase cases[] = {
        {"en", "en", "en", "en"},
        {"C", "C", "C", "C"},
        {"en-us", "en_US", "en-us", "en"},
        {"en_US", "en_US", "en_US", "en"},
        {"EN_us", "EN_US", "EN_us", "en"},
        {"fil-ph", "fil_PH", "fil-ph", "fil"},
        {"zh_Hans_CN", "zh_Hans_CN", "zh_CN", "zh"},
        {"zh-Hant-tw", "zh_Hant-tw", "zh_TW", "zh"},
        {"zh_Hans", "zh_Hans", "zh_Hans", "zh"},
        {"english", "english", "english", "english"},
        {"ENG", "ENG", "ENG", "eng"},
        {"x_y", "x_y", "x_y", "x_y"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        // The first separator becomes an underscore and a short last part goes to upper case:
        // en-us gives en_US. In zh-Hant-tw the tail after the first separator is left alone, so
        // the result is zh_Hant-tw.
        EXPECT_EQ(canonicalizedLocale(name), QString::fromUtf8(c.canonical)) << c.name;
        // Only a script between language and region is cut out, so zh_Hans_CN gives zh_CN. A name
        // without one keeps even its hyphen: en-us stays en-us.
        EXPECT_EQ(languageAndRegion(name), QString::fromUtf8(c.languageAndRegion)) << c.name;
        // The language part comes back in lower case (ENG gives eng), but a name that does not
        // begin with a two- or three-letter language, such as x_y or english, comes back whole.
        EXPECT_EQ(shortLocale(name), QString::fromUtf8(c.shortName)) << c.name;
    }
}

TEST(LocaleNames, DeprecatedCodesStandForEachOther) {
    const std::pair<const char*, const char*> twins[] = {
        {"iw", "he"}, {"fil", "tl"}, {"id", "in"}, {"no", "nb"}};
    for (const auto& [a, b] : twins) {
        EXPECT_EQ(deprecatedAlternate(QString::fromUtf8(a)), QString::fromUtf8(b));
        EXPECT_EQ(deprecatedAlternate(QString::fromUtf8(b)), QString::fromUtf8(a));
    }
    // A code without a twin is returned unchanged, not as an empty name.
    EXPECT_EQ(deprecatedAlternate(QStringLiteral("en")), QStringLiteral("en"));
}

TEST(LocaleNames, MatchingTriesTheFormsInOrder) {
    // Capturing the list copies only a view of its array, which lives until the end of the calling
    // statement. The predicate must therefore be used in the same expression that makes it.
    const auto accepts = [](std::initializer_list<const char*> names) {
        return [names](const QString& candidate) {
            for (const char* name : names) {
                if (candidate == QString::fromUtf8(name)) {
                    return true;
                }
            }
            return false;
        };
    };
    // The name itself wins over its shorter forms.
    EXPECT_EQ(matchLocale(QStringLiteral("en_US"), accepts({"en", "en_US"})), QStringLiteral("en_US"));
    // Deprecated alternates of the short form.
    EXPECT_EQ(matchLocale(QStringLiteral("iw_IL"), accepts({"he"})), QStringLiteral("he"));
    // nb-NO shortens to nb, and the twin of nb is no.
    EXPECT_EQ(matchLocale(QStringLiteral("nb-NO"), accepts({"no"})), QStringLiteral("no"));
    // "fallback" is the last resort; with nothing accepted there is no match.
    EXPECT_EQ(matchLocale(QStringLiteral("de_DE"), accepts({"fallback"})), QStringLiteral("fallback"));
    EXPECT_EQ(matchLocale(QStringLiteral("de_DE"), accepts({"en"})), QString());
}

TEST(LocaleNames, CatalogueServingEachName) {
    const std::pair<const char*, const char*> cases[] = {
        {"en", "en"},       {"en_US", "en"},         {"en_GB", "en"}, {"en-us", "en"},
        {"ja", "ja"},       {"ja_JP", "ja"},         {"ru", "ru"},    {"ru_RU", "ru"},
        {"zh_CN", "zh_CN"}, {"zh_Hans_CN", "zh_CN"}, {"zh", ""},      {"zh_TW", ""},
        {"zh_HK", ""},      {"zh_Hant_TW", ""},      {"de", ""},      {"de_DE", ""},
    };
    // The predicate is the real list of catalogues, so adding or removing one means going over the
    // rows above.
    const auto inTable = [](const QString& name) { return catalogNames().contains(name); };
    for (const auto& [name, served] : cases) {
        EXPECT_EQ(matchLocale(QString::fromUtf8(name), inTable), QString::fromUtf8(served)) << name;
    }
}

TEST(LocaleNames, NameALocaleIsLoadedUnder) {
    const std::pair<Locale, const char*> cases[] = {
        {Locale(QStringLiteral("en")), "en"},
        {Locale(QStringLiteral("zh"), QStringLiteral("CN")), "zh_CN"},
        {Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")),
         "zh_Hans_CN"},
        {Locale(QStringLiteral("zh"), QString()), "zh"},
        {Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hant"), QString()), "zh"},
        {Locale(QStringLiteral("iw"), QStringLiteral("IL")), "he_IL"},
        {Locale(QStringLiteral("my"), QStringLiteral("BU")), "my_MM"},
        {Locale(QStringLiteral("de"), QStringLiteral("de")), "de_DE"},
        {Locale::fromString(QStringLiteral("zh-Hans-CN")), "zh_Hans_CN"},
        {Locale::fromString(QStringLiteral("ja_JP")), "ja_JP"},
        {Locale::fromString(QStringLiteral("zh_Hant")), "zh_Hant"},
    };
    for (const auto& [locale, name] : cases) {
        // Old codes are replaced and the region is upper-cased: iw with IL gives he_IL. A script
        // given without a region is dropped, so zh with Hant gives zh, while the parsed string
        // zh_Hant keeps both parts.
        EXPECT_EQ(localeNameFor(locale), QString::fromUtf8(name)) << name;
    }
}

}  // namespace
}  // namespace brisel::l10n
