// The tools hub, about and developer views' models over a seeded global
// state: the developer-mode tap rule under an injected clock, the "More"
// rows per layout, the language choice, the disclaimer's exit, the logs
// test and the clear-data question.

#include "app/l10n/app_localizations.h"
#include "app/store/state_container.h"
#include "app/views/tools/tools_view_models.h"
#include "tests/support/scripted_dialog_host.h"
#include "tests/support/seeded_home.h"
#include "tests/support/task_await.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using Clock = DeveloperTapCounter::Clock;

TEST(DeveloperTaps, FiveTapsEachUnderASecondApartSwitchOn) {
    struct Case {
        const char* name;
        std::vector<int> gapsMs;  // before each tap after the first
        std::vector<bool> fired;
    };
    const std::vector<Case> cases = {
        {"five quick", {100, 100, 100, 100}, {false, false, false, false, true}},
        {"just under a second", {999, 999, 999, 999}, {false, false, false, false, true}},
        {"four, a pause, one", {100, 100, 100, 1000}, {false, false, false, false, false}},
        {"four, a pause, five quick",
         {100, 100, 100, 1500, 100, 100, 100, 100},
         {false, false, false, false, false, false, false, false, true}},
        {"a sixth starts anew",
         {10, 10, 10, 10, 10, 10, 10, 10, 10},
         {false, false, false, false, true, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeveloperTapCounter counter;
        Clock::time_point now{};
        std::vector<bool> fired{counter.tap(now)};
        for (int gap : c.gapsMs) {
            now += std::chrono::milliseconds(gap);
            fired.push_back(counter.tap(now));
        }
        EXPECT_EQ(fired, c.fired);
    }
}

TEST(ToolsRules, OnlyWebAddressesLeave) {
    for (const char* url : {"https://code.example.org/x", "http://t.example.org/"})
        EXPECT_TRUE(isWebAddress(url));
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.example", "https://",
                            "ftp://x.example"}) {
        EXPECT_FALSE(isWebAddress(QString::fromLatin1(url))) << url;
    }
}

class ToolsViewsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = std::make_unique<test::SeededHome>(
            QStringLiteral(BRISEL_SOURCE_DIR "/tests/fixtures/ui/default"));
        dialogs = std::make_unique<test::ScriptedDialogHost>(home->state().dialogs());
    }
    void TearDown() override {
        dialogs.reset();
        home.reset();
    }
    StateContainer& container() { return home->state().container(); }
    bool developerMode() { return container().settings().appSetting.value().developerMode; }
    void setDeveloperMode(bool on) {
        AppSettingProps next = container().settings().appSetting.value();
        next.developerMode = on;
        container().settings().appSetting.set(next);
    }

    std::unique_ptr<test::SeededHome> home;
    std::unique_ptr<test::ScriptedDialogHost> dialogs;
};

TEST_F(ToolsViewsTest, AboutTapsSwitchDeveloperModeOnWithTheTip) {
    setDeveloperMode(false);
    AboutViewModel about;
    Clock::time_point now{};
    about.setClock([&now] { return now; });
    home->state().takeNotifiers();
    for (int i = 0; i < 4; ++i) {
        about.tapIcon();
        now += 200ms;
    }
    now += 1s;
    about.tapIcon();
    EXPECT_FALSE(developerMode());
    for (int i = 0; i < 4; ++i) {
        now += 300ms;
        about.tapIcon();
    }
    EXPECT_TRUE(developerMode());
    EXPECT_EQ(home->state().takeNotifiers(),
              QStringList{AppLocalizations::lookup(QStringLiteral("developerModeEnableTip"))});
    // Already on: set again, told again.
    for (int i = 0; i < 5; ++i) about.tapIcon();
    EXPECT_TRUE(developerMode());
    EXPECT_EQ(home->state().takeNotifiers().size(), 1);
    EXPECT_FALSE(about.version().isEmpty());
}

TEST_F(ToolsViewsTest, TheDeveloperRowFollowsTheModeAndLanguageIsStored) {
    setDeveloperMode(false);
    ToolsViewModel tools;
    QSignalSpy changed(&tools, &ToolsViewModel::changed);
    EXPECT_FALSE(tools.developerMode());
    setDeveloperMode(true);
    EXPECT_TRUE(tools.developerMode());
    EXPECT_GE(changed.count(), 1);

    EXPECT_EQ(tools.localeOptions().size(), 5);
    tools.setLocale(QStringLiteral("ja"));
    EXPECT_EQ(container().settings().appSetting.value().locale, std::optional<std::string>("ja"));
    EXPECT_EQ(tools.locale().toString(), QStringLiteral("ja"));
    tools.setLocale(QStringLiteral("xx"));  // not an option: nothing written
    EXPECT_EQ(container().settings().appSetting.value().locale, std::optional<std::string>("ja"));
    tools.setLocale(QString());
    EXPECT_EQ(container().settings().appSetting.value().locale, std::nullopt);
    EXPECT_EQ(tools.localeText(QString()), AppLocalizations::lookup(QStringLiteral("defaultText")));
}

TEST_F(ToolsViewsTest, MoreRowsPerLayout) {
    auto titles = [](const QVariantList& rows) {
        QStringList out;
        for (const QVariant& row : rows) out << row.toMap().value(QStringLiteral("titleKey")).toString();
        return out;
    };
    AppSettingProps app = container().settings().appSetting.value();
    ToolsViewModel tools;
    for (const bool logs : {false, true}) {
        app.openLogs = logs;
        container().settings().appSetting.set(app);
        container().transient().viewSize.set(ViewSize{1280, 800});
        EXPECT_EQ(titles(tools.moreRows()), QStringList{QStringLiteral("resources")}) << logs;
        container().transient().viewSize.set(ViewSize{400, 800});
        QStringList mobile{QStringLiteral("requests"), QStringLiteral("connections"),
                           QStringLiteral("resources")};
        if (logs) mobile << QStringLiteral("logs");
        EXPECT_EQ(titles(tools.moreRows()), mobile) << logs;
    }
    const QVariantMap resources = tools.moreRows().at(2).toMap();
    EXPECT_EQ(resources.value(QStringLiteral("route")).toString(), QStringLiteral("views/resources"));
    EXPECT_EQ(resources.value(QStringLiteral("descriptionKey")).toString(), QStringLiteral("resourcesDesc"));
}

TEST_F(ToolsViewsTest, DecliningTheDisclaimerExitsAgreeingDoesNot) {
    ToolsViewModel tools;
    int exits = 0;
    tools.setExit([&exits] { ++exits; });
    dialogs->push(true);
    tools.disclaimer();
    ASSERT_TRUE(test::waitFor([&] { return dialogs->seen().size() == 1; }));
    test::drainPostedEvents();
    EXPECT_EQ(exits, 0);
    dialogs->push(false);
    tools.disclaimer();
    ASSERT_TRUE(test::waitFor([&] { return exits == 1; }));
    EXPECT_FALSE(dialogs->seen().back().dismissible);
}

TEST_F(ToolsViewsTest, TheLogsTestAddsAThousandDistinctLines) {
    DeveloperViewModel developer;
    container().transient().logs.clear();
    developer.logsTest();
    const auto lines = container().transient().logs.value();
    ASSERT_GE(lines->size(), 1000u);
    QSet<QString> payloads;
    std::size_t i = lines->size() - 1000;
    for (int n = 0; n < 1000; ++n, ++i) {
        const QString payload = QString::fromStdString((*lines)[i].payload);
        const QString prefix = QLatin1Char('[') + QString::number(n) + QLatin1Char(']');
        ASSERT_TRUE(payload.startsWith(prefix)) << payload.toStdString();
        EXPECT_GE(payload.size() - prefix.size(), 20);
        EXPECT_EQ((*lines)[i].logLevel, LogLevel::info);
        payloads.insert(payload.mid(prefix.size()));
    }
    EXPECT_GT(payloads.size(), 990);  // random tails
}

TEST_F(ToolsViewsTest, DecliningClearDataChangesNothing) {
    setDeveloperMode(true);
    DeveloperViewModel developer;
    QSignalSpy finished(&developer, &DeveloperViewModel::finished);
    dialogs->push(false);
    developer.clearData();
    EXPECT_TRUE(developer.busy());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(developer.busy());
    ASSERT_EQ(dialogs->seen().size(), 1u);
    EXPECT_EQ(dialogs->seen()[0].message, AppLocalizations::lookup(QStringLiteral("confirmClearAllData")));
    EXPECT_TRUE(developerMode());
    developer.setDeveloperMode(false);
    EXPECT_FALSE(developerMode());
    EXPECT_FALSE(developer.canCrashCore());
}

}  // namespace
}  // namespace brisel
