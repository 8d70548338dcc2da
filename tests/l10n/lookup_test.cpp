/*
 * Follows texts through loads and changes of language. A load registers the catalogue that serves
 * a locale, if there is one, and makes that locale the default; from then on both the accessors
 * and lookup by run-time key answer for the default locale, whichever instance is asked. Without a
 * serving catalogue an accessor gives its English text and a key comes back as itself. This state
 * is shared by the whole process, so each test that loads or looks up runs inside
 * withFreshMessageState, and within one body the order of the calls matters.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"
#include "tests/l10n/l10n_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace brisel {
namespace {

using test::withFreshMessageState;

Locale zhCN() { return Locale(QStringLiteral("zh"), QStringLiteral("CN")); }

TEST(TextLookup, BeforeAnyLoadAccessorsGiveEnglishAndKeysComeBackBare) {
    withFreshMessageState([] {
        EXPECT_FALSE(AppLocalizations::hasCurrent());
        // current() throws when nothing has been loaded and does not return null, so code that may
        // run before the first load has to ask hasCurrent() first.
        EXPECT_THROW(AppLocalizations::current(), std::logic_error);
        const AppLocalizations l10n;
        EXPECT_EQ(l10n.about(), QStringLiteral("About"));
        EXPECT_EQ(l10n.emptyTip(QStringLiteral("Name")), QStringLiteral("Name cannot be empty"));
        EXPECT_EQ(l10n.minutesAgo(1), QStringLiteral("1 minute ago"));
        EXPECT_EQ(l10n.minutesAgo(3), QStringLiteral("3 minutes ago"));
        // An accessor carries its English text with it, but a run-time key has no text of its own,
        // so the key is all that lookup can give back.
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("rule")), QStringLiteral("rule"));
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("action_tun")), QStringLiteral("action_tun"));
    });
}

// Both texts are needed to tell the cases apart: en and de_DE both give About, and only Rule
// against rule shows whether a catalogue answered.
struct LoadCase {
    Locale locale;
    const char* defaultLocale;
    const char* about;
    const char* rule;  // run-time key: bare when no catalogue serves the locale
};

TEST(TextLookup, LoadSetsTheDefaultLocaleAndPicksTheCatalogue) {
    const LoadCase cases[] = {
        {Locale(QStringLiteral("en")), "en", "About", "Rule"},
        {Locale(QStringLiteral("en"), QStringLiteral("GB")), "en_GB", "About", "Rule"},
        {zhCN(), "zh_CN", "关于", "规则"},
        {Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")),
         "zh_Hans_CN", "关于", "规则"},
        {Locale(QStringLiteral("zh"), QString()), "zh", "About", "rule"},
        {Locale(QStringLiteral("zh"), QStringLiteral("TW")), "zh_TW", "About", "rule"},
        {Locale(QStringLiteral("de"), QStringLiteral("DE")), "de_DE", "About", "rule"},
    };
    for (const auto& c : cases) {
        // Each row starts from a fresh state, so its texts can come only from its own load and not
        // from a catalogue that an earlier row registered.
        withFreshMessageState([&c] {
            const auto loaded = AppLocalizations::load(c.locale);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(AppLocalizations::current(), loaded);
            // The default locale keeps the name that was asked for, not the name of the catalogue:
            // en_GB stays en_GB although en serves it.
            EXPECT_EQ(l10n::defaultLocale(), QString::fromUtf8(c.defaultLocale));
            EXPECT_EQ(loaded->about(), QString::fromUtf8(c.about)) << c.defaultLocale;
            EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("rule")), QString::fromUtf8(c.rule))
                << c.defaultLocale;
        });
    }
}

TEST(TextLookup, InitializeMessagesReportsWhetherACatalogueServesTheName) {
    withFreshMessageState([] {
        EXPECT_FALSE(l10n::initializeMessages(QStringLiteral("de")));
        // Nothing was installed: calls still answer with their own text.
        l10n::setDefaultLocale(QStringLiteral("en"));
        EXPECT_EQ(l10n::lookup(QStringLiteral("rule")), QStringLiteral("rule"));

        // The name goes through the same matching as a load: en-us is served by en through its
        // short form.
        EXPECT_TRUE(l10n::initializeMessages(QStringLiteral("en-us")));
        EXPECT_EQ(l10n::lookup(QStringLiteral("rule")), QStringLiteral("Rule"));
        EXPECT_TRUE(l10n::initializeMessages(QStringLiteral("en_GB")));
        l10n::setDefaultLocale(QStringLiteral("en_GB"));
        EXPECT_EQ(l10n::lookup(QStringLiteral("rule")), QStringLiteral("Rule"));
        // zh_TW shortens to zh, which is not zh_CN, so the Chinese catalogue does not serve it.
        // The English one registered above must not step in either, and the key comes back bare.
        EXPECT_FALSE(l10n::initializeMessages(QStringLiteral("zh_TW")));
        l10n::setDefaultLocale(QStringLiteral("zh_TW"));
        EXPECT_EQ(l10n::lookup(QStringLiteral("rule")), QStringLiteral("rule"));
    });
}

TEST(TextLookup, ARegistrationServesTheCurrentLocaleAtOnce) {
    withFreshMessageState([] {
        AppLocalizations::load(zhCN());
        l10n::setDefaultLocale(QStringLiteral("en_AU"));
        // This lookup is needed for the test: it misses while only zh_CN is registered, and that
        // miss is what could be remembered. Without it, the last expectation would not show that a
        // registration clears the earlier answer.
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("rule")), QStringLiteral("rule"));
        // en now serves en_AU; the remembered "no catalogue" must not linger.
        ASSERT_TRUE(l10n::initializeMessages(QStringLiteral("en")));
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("rule")), QStringLiteral("Rule"));
    });
}

TEST(TextLookup, ServedThenUnservedLanguage) {
    withFreshMessageState([] {
        // The instance is made before any load and keeps no language of its own, so the same
        // object is asked in both languages below.
        const AppLocalizations l10n;
        AppLocalizations::load(zhCN());
        EXPECT_EQ(l10n.outboundMode(), QStringLiteral("出站模式"));
        // Loading an unserved language is no failure. It still moves the default locale away from
        // zh_CN, so Chinese texts have to stop at once.
        AppLocalizations::load(Locale(QStringLiteral("de"), QStringLiteral("DE")));
        // No catalogue serves de_DE: accessors give English, run-time keys bare.
        for (const char* key : {"rule", "global", "direct"}) {
            // These keys have entries in the zh_CN catalogue, which is still registered. Getting
            // them back bare shows that it does not answer for de_DE.
            EXPECT_EQ(AppLocalizations::lookup(QString::fromUtf8(key)), QString::fromUtf8(key));
        }
        EXPECT_EQ(l10n.outboundMode(), QStringLiteral("Outbound mode"));
        EXPECT_EQ(l10n.profile(), QStringLiteral("Profile"));
        AppLocalizations::load(zhCN());
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("global")), QStringLiteral("全局"));
    });
}

TEST(TextLookup, StartUpOnAnUnservedSystemLanguageThenTheResolvedOne) {
    withFreshMessageState([] {
        // The start-up load takes the system's locale as it is.
        const auto first = AppLocalizations::load(Locale(QStringLiteral("zh"), QStringLiteral("TW")));
        EXPECT_EQ(first->settings(), QStringLiteral("Settings"));
        // The views resolve every Chinese locale to zh_CN and load it.
        const AppLocalizationDelegate delegate;
        // isSupported accepts zh_TW by its language although no catalogue serves that name. The
        // caller has to load the resolved zh_CN, because loading zh_TW would give English again.
        ASSERT_TRUE(delegate.isSupported(Locale(QStringLiteral("zh"), QStringLiteral("TW"))));
        delegate.load(zhCN());
        // The older instance answers in the new language as well.
        EXPECT_EQ(first->settings(), QStringLiteral("设置"));
    });
}

TEST(TextLookup, LoadingTheSameLanguageTwiceMakesANewInstanceAndCataloguesStayRegistered) {
    withFreshMessageState([] {
        const auto first = AppLocalizations::load(Locale(QStringLiteral("en")));
        const auto second = AppLocalizations::load(Locale(QStringLiteral("en")));
        // A second load of the same language builds a new object, so comparing instances does not
        // tell whether the language has changed.
        EXPECT_NE(first, second);
        EXPECT_EQ(AppLocalizations::current(), second);
        AppLocalizations::load(zhCN());
        AppLocalizations::load(
            Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")));
        // second was loaded for en, but the last load was zh_Hans_CN, which the zh_CN catalogue
        // serves, so it answers in Chinese.
        EXPECT_EQ(second->settings(), QStringLiteral("设置"));
        // Every catalogue loaded before still serves its language without a
        // new load.
        for (const auto& [locale, text] :
             {std::pair{"en", "Settings"}, std::pair{"zh_CN", "设置"}, std::pair{"en_AU", "Settings"}}) {
            // Setting the default locale is enough to switch between registered catalogues. en_AU
            // has none under its own name and reaches en through its short form.
            l10n::setDefaultLocale(QString::fromUtf8(locale));
            EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("settings")), QString::fromUtf8(text))
                << locale;
        }
    });
}

TEST(TextLookup, DelegateSupportComparesTheLanguageOnly) {
    const AppLocalizationDelegate delegate;
    // Script and region play no part: ru with UA is supported and uk with UA is not. A true answer
    // is no promise of a catalogue for the full name, as zh_TW shows.
    const std::pair<Locale, bool> cases[] = {
        {Locale(QStringLiteral("zh"), QStringLiteral("TW")), true},
        {Locale(QStringLiteral("en"), QStringLiteral("GB")), true},
        {Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("HK")), true},
        {Locale(QStringLiteral("ja")), true},
        {Locale(QStringLiteral("ru"), QStringLiteral("UA")), true},
        {Locale(QStringLiteral("de")), false},
        {Locale(QStringLiteral("uk"), QStringLiteral("UA")), false},
    };
    for (const auto& [locale, supported] : cases) {
        EXPECT_EQ(delegate.isSupported(locale), supported) << locale.toString().toStdString();
    }
}

TEST(TextLookup, EnglishPluralForms) {
    withFreshMessageState([] {
        const auto l10n = AppLocalizations::load(Locale(QStringLiteral("en")));
        EXPECT_EQ(l10n->minutesAgo(1), QStringLiteral("1 minute ago"));
        // Zero takes the plural form in English; only a count of exactly 1 takes the singular.
        EXPECT_EQ(l10n->minutesAgo(0), QStringLiteral("0 minutes ago"));
        EXPECT_EQ(l10n->minutesAgo(5), QStringLiteral("5 minutes ago"));
        // 21 catches a rule that goes by the last digit, as Russian does: in English it is still
        // plural.
        EXPECT_EQ(l10n->daysAgo(21), QStringLiteral("21 days ago"));
        // An unserved language falls back to the English forms.
        AppLocalizations::load(Locale(QStringLiteral("de")));
        // The instance came from the en load, but the default locale is now de, so this runs
        // through the fallback. The fallback has to choose between singular and plural too, not
        // just give one fixed text.
        EXPECT_EQ(l10n->yearsAgo(1), QStringLiteral("1 year ago"));
        EXPECT_EQ(l10n->yearsAgo(0), QStringLiteral("0 years ago"));
    });
}

TEST(TextLookup, RunTimeKeys) {
    withFreshMessageState([] {
        AppLocalizations::load(Locale(QStringLiteral("en")));
        // Keys are matched exactly, including case, so ABOUT comes back as itself. zh_CN is an
        // ordinary key here, the label of a language, and does not select a catalogue.
        const std::pair<const char*, const char*> english[] = {
            {"action_start", "Start/Stop"},
            {"restoreStrategy_override", "Override"},
            {"fruitSaladScheme", "FruitSalad"},
            {"logsDesc", "Log capture records"},
            {"zh_CN", "Simplified Chinese"},
            {"shrink", "Shrink"},
            {"tab", "Tab"},
            {"noSuchKey", "noSuchKey"},
            {"ABOUT", "ABOUT"},
            {"", ""},
        };
        for (const auto& [key, text] : english) {
            EXPECT_EQ(AppLocalizations::lookup(QString::fromUtf8(key)), QString::fromUtf8(text)) << key;
        }
        AppLocalizations::load(zhCN());
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("action_tun")), QStringLiteral("虚拟网卡"));
        // As a key, ja asks for the name of the language in the current catalogue, so the answer
        // is Chinese and not Japanese.
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("ja")), QStringLiteral("日语"));
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("noSuchKey")), QStringLiteral("noSuchKey"));
        // A message function asked without its argument is not evaluated.
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("emptyTip")), QStringLiteral("emptyTip"));
        // The same goes for a message that needs a count: without the number no plural form can be
        // chosen.
        EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("daysAgo")), QStringLiteral("daysAgo"));
    });
}

}  // namespace
}  // namespace brisel
