/*
 * These tests cover the dashboard's layout arithmetic and texts, and the models behind its cards
 * and the network settings rows. Apart from the pure functions, the tests work on a state
 * container seeded from a fixture directory: they write a cell, as another part of the application
 * would, and read the model, or call the model and read the cell. Time-dependent behaviour is
 * given short intervals and awaited, and a core restart is replaced by a callback that counts its
 * calls.
 */
#include "app/views/config/network_settings_model.h"
#include "app/views/dashboard/dashboard_layout.h"
#include "app/views/dashboard/dashboard_view_model.h"
#include "app/views/dashboard/live_cards.h"
#include "tests/support/build_paths.h"
#include "tests/support/seeded_home.h"
#include "tests/support/task_await.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// Builds a fresh seeded home for each test, so changed settings do not leak into the next one. The
// references from container() and settings() belong to that home and must not be used after
// TearDown. Models are locals of the test body, so they are gone before the home is released.
class DashboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = std::make_unique<test::SeededHome>(brisel::test::sourcePath("/tests/fixtures/ui/default"));
    }
    void TearDown() override { home.reset(); }
    StateContainer& container() { return home->state().container(); }
    Cell<AppSettingProps>& settings() { return container().settings().appSetting; }
    std::vector<DashboardWidget> saved() { return settings().value().dashboardWidgets; }
    // Replaces only the widget list and hands every other application setting back as it was.
    void store(std::vector<DashboardWidget> list) {
        settings().update([&](AppSettingProps props) {
            props.dashboardWidgets = list;
            return props;
        });
    }

    std::unique_ptr<test::SeededHome> home;
};

// The cases sit on both sides of each step: 560 still gives 8 columns and 561 gives 12, 840 gives
// 12 and 841 gives 16. Narrow widths never go below 8 here, and 3000 stays at 16.
TEST(DashboardLayoutTest, ColumnsByWidth) {
    struct Case {
        double width;
        int columns;
    };
    for (const auto& c : std::vector<Case>{
             {200, 8}, {280, 8}, {560, 8}, {561, 12}, {840, 12}, {841, 16}, {1120, 16}, {3000, 16}}) {
        EXPECT_EQ(dashboardColumns(c.width), c.columns) << c.width;
    }
    EXPECT_DOUBLE_EQ(dashboardWidgetHeight(1, 80, 14), 80);
    // Two rows of 80 plus the one gap of 14 between them.
    EXPECT_DOUBLE_EQ(dashboardWidgetHeight(2, 80, 14), 174);
}

TEST(DashboardLayoutTest, FlagsRunTimesAndMemory) {
    EXPECT_EQ(countryCodeToEmoji(QStringLiteral("jp")), QStringLiteral("\U0001F1EF\U0001F1F5"));
    EXPECT_EQ(countryCodeToEmoji(QStringLiteral("JP")), QStringLiteral("\U0001F1EF\U0001F1F5"));
    // Only two-letter codes become flags, in either case; these strings of other lengths come back
    // unchanged.
    for (const char* same : {"usa", "", "u"}) {
        EXPECT_EQ(countryCodeToEmoji(QString::fromLatin1(same)), QString::fromLatin1(same));
    }
    EXPECT_EQ(runTimeText(std::nullopt), QStringLiteral("00:00:00"));
    // Run times are in milliseconds and are cut, not rounded: 359999999 is one millisecond short
    // of 100 hours and still reads 99:59:59. From 100 hours on the hour part grows to three
    // digits.
    EXPECT_EQ(runTimeText(359'999'999), QStringLiteral("99:59:59"));
    EXPECT_EQ(runTimeText(360'000'000), QStringLiteral("100:00:00"));
    EXPECT_GT(residentBytes(), 1024 * 1024);
}

// A stored card that is not offered on this platform stays in the settings but is neither shown
// nor addable. Nine of the ten widgets are offered, so with two of them shown seven are left to
// add.
TEST_F(DashboardTest, ShownAndAddableCardsFollowThePlatform) {
    store({DashboardWidget::vpnButton, DashboardWidget::memoryInfo, DashboardWidget::networkSpeed});
    DashboardViewModel view(&settings());
    EXPECT_EQ(view.cardNames(), (QStringList{QStringLiteral("memoryInfo"), QStringLiteral("networkSpeed")}));
    QStringList addable;
    for (const auto& card : view.addable())
        addable.append(card.toMap().value(QStringLiteral("name")).toString());
    EXPECT_FALSE(addable.contains(QStringLiteral("vpnButton")));
    EXPECT_EQ(addable.size(), 7);
    EXPECT_EQ(view.cards().front().toMap().value(QStringLiteral("card")).toString(),
              QStringLiteral("MemoryInfo"));

    // Every offered card shown: nothing to add.
    std::vector<DashboardWidget> all;
    // Relies on the widget enumerators having the values 0 to 9. All ten are stored, vpnButton
    // among them, which is why nine names are shown.
    for (std::size_t i = 0; i < 10; ++i) all.push_back(static_cast<DashboardWidget>(i));
    store(all);
    EXPECT_EQ(view.cardNames().size(), 9);
    EXPECT_TRUE(view.addable().isEmpty());
}

// Each save while editing goes straight to the settings, so leaving edit mode has nothing left
// over to write. An add outside edit mode and a save of an empty list both leave the stored cards
// alone.
TEST_F(DashboardTest, EditModeSavesAtOnceButNeverAnEmptyList) {
    store({DashboardWidget::vpnButton, DashboardWidget::memoryInfo, DashboardWidget::networkSpeed});
    DashboardViewModel view(&settings());
    view.add(QStringLiteral("intranetIp"));  // not editing: nothing
    EXPECT_EQ(view.cardNames().size(), 2);
    view.enterEdit();
    ASSERT_TRUE(view.editing());
    // The first save drops the card not offered here.
    view.save({QStringLiteral("networkSpeed"), QStringLiteral("memoryInfo")});
    // The saved list is exactly the one given, in its order, so vpnButton is gone from the
    // settings from here on.
    EXPECT_EQ(saved(),
              (std::vector<DashboardWidget>{DashboardWidget::networkSpeed, DashboardWidget::memoryInfo}));
    view.add(QStringLiteral("intranetIp"));
    EXPECT_EQ(saved().back(), DashboardWidget::intranetIp);
    view.save({});
    // The two saved cards and the added one are still there after the empty save.
    EXPECT_EQ(saved().size(), 3u);
    view.saveAndExit({QStringLiteral("intranetIp")});
    EXPECT_FALSE(view.editing());
    EXPECT_EQ(saved(), std::vector<DashboardWidget>{DashboardWidget::intranetIp});
}

// Clearing the run time does not blank the text at once, because the button is still drawn while
// it collapses. 100:00:00 therefore stays until setCollapsed(true), and only then do the text and
// the wide-hours flag go back.
TEST_F(DashboardTest, StartButtonKeepsTheLastRunTimeUntilCollapsed) {
    auto& runTime = container().transient().runTime;
    runTime.set(std::int64_t{5000});
    StartButtonModel button(&container());
    EXPECT_TRUE(button.running());
    EXPECT_EQ(button.runTimeText(), QStringLiteral("00:00:05"));
    button.setCollapsed(false);
    runTime.set(std::int64_t{360'000'000});
    EXPECT_EQ(button.runTimeText(), QStringLiteral("100:00:00"));
    EXPECT_TRUE(button.hundreds());
    runTime.set(std::nullopt);
    EXPECT_EQ(button.runTimeText(), QStringLiteral("100:00:00"));  // still collapsing
    button.setCollapsed(true);
    EXPECT_EQ(button.runTimeText(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(button.hundreds());
}

// Connecting is held for at least the 100 ms given here, so a quick connect does not flash past:
// connected arrives right behind it but shows only after the hold. Disconnected cuts the hold
// short.
TEST_F(DashboardTest, CoreStatusHoldsTheConnectingLook) {
    auto& status = container().transient().coreStatus;
    status.set(CoreStatus::disconnected);
    CoreStatusModel model(&container(), {100ms, {}});
    QSignalSpy changes(&model, &CoreStatusModel::statusChanged);
    status.set(CoreStatus::connecting);
    status.set(CoreStatus::connected);
    EXPECT_EQ(model.status(), QStringLiteral("connecting"));
    ASSERT_TRUE(test::waitFor([&] { return model.status() == QStringLiteral("connected"); }));
    status.set(CoreStatus::connecting);
    status.set(CoreStatus::disconnected);  // shown at once
    EXPECT_EQ(model.status(), QStringLiteral("disconnected"));
    EXPECT_FALSE(model.holding());
}

TEST_F(DashboardTest, CoreRestartOnlyAfterConfirmationAndAFailureIsANotice) {
    auto& status = container().transient().coreStatus;
    status.set(CoreStatus::connected);
    int restarts = 0;
    bool fail = false;
    // The callback captures both variables by reference, so setting fail later changes how the
    // same model's next restart ends.
    CoreStatusModel model(&container(), {10ms, [&]() -> Future<Unit> {
                                             ++restarts;
                                             if (fail) {
                                                 return Future<Unit>::failed(std::make_exception_ptr(
                                                     std::runtime_error("core refused")));
                                             }
                                             return Future<Unit>::ready(Unit{});
                                         }});
    DialogBroker& dialogs = home->state().dialogs();
    // handlePress() returns a future that waits for the dialog, so the test must answer before
    // awaiting it; the other way round it would wait for an answer nobody gives. The newest
    // pending dialog is the one answered.
    auto answerNext = [&](QVariant value) {
        EXPECT_TRUE(test::waitFor([&] { return !dialogs.pending().empty(); }));
        const DialogRequest request = dialogs.pending().back();
        EXPECT_TRUE(request.message.contains(QStringLiteral("force restart")))
            << request.message.toStdString();
        dialogs.answer(request.id, value);
    };

    auto declined = model.handlePress();
    answerNext(false);
    test::await(std::move(declined));
    EXPECT_EQ(restarts, 0);

    auto confirmed = model.handlePress();
    answerNext(true);
    test::await(std::move(confirmed));
    EXPECT_EQ(restarts, 1);

    fail = true;
    QSignalSpy notices(&home->state(), &GlobalState::notified);
    auto failing = model.handlePress();
    answerNext(true);
    test::await(std::move(failing));
    EXPECT_EQ(restarts, 2);
    ASSERT_EQ(notices.count(), 1);
    // The error's text reaches the user in the notice, and the second restart was still counted.
    EXPECT_TRUE(notices[0][0].toString().contains(QStringLiteral("core refused")));

    // While connecting (and while the look is held) a press asks nothing.
    status.set(CoreStatus::connecting);
    const std::size_t open = dialogs.pending().size();
    // Awaited without any answer: the press has to finish by itself and leave the number of open
    // dialogs as it was.
    test::await(model.handlePress());
    EXPECT_EQ(dialogs.pending().size(), open);
}

// The models are built first and the cells changed afterwards, so each check shows that a card
// follows its cell and signals once per change.
TEST_F(DashboardTest, CardsFollowTrafficModeAndAddresses) {
    LiveCardsModel cards(&container());
    // The seed's two samples after the two leading zero points.
    const QVariantList points = cards.speedPoints();
    ASSERT_EQ(points.size(), 4);
    // A point is the sample's index and its upload and download added together: 2048 and 409600
    // bytes, which the text shows separately as 2KB/s and 400KB/s.
    EXPECT_EQ(points[3].toPointF(), QPointF(3, 2048 + 409600));
    EXPECT_EQ(cards.speedText(), QStringLiteral("\u2191 2KB/s   \u2193 400KB/s"));
    EXPECT_EQ(cards.downValue() + cards.downUnit(), QStringLiteral("10MB"));
    QSignalSpy traffic(&cards, &LiveCardsModel::trafficChanged);
    container().transient().traffics.addTraffic(Traffic{Number(1), Number(2)});
    EXPECT_EQ(traffic.count(), 1);  // one repaint per sample
    EXPECT_EQ(cards.speedPoints().size(), 5);

    QSignalSpy mode(&cards, &LiveCardsModel::modeChanged);
    container().settings().patchTandrelConfig.update([](PatchTandrelConfig c) {
        c.mode = Mode::global;  // as a hot key or the tray would
        return c;
    });
    EXPECT_EQ(cards.mode(), QStringLiteral("global"));
    EXPECT_EQ(mode.count(), 1);
    cards.setMode(QStringLiteral("no-such-mode"));  // ignored
    EXPECT_EQ(cards.mode(), QStringLiteral("global"));

    EXPECT_EQ(cards.localIp(), QStringLiteral("192.168.1.23"));
    // The address has three states: no value means it is still being looked up, an empty string
    // means the lookup ended without one, and anything else is shown.
    container().transient().localIp.set(std::string());
    EXPECT_FALSE(cards.localIpLoading());
    EXPECT_EQ(cards.localIp(), QString());
    container().transient().localIp.set(std::nullopt);
    EXPECT_TRUE(cards.localIpLoading());
}

// With the core disconnected the total is read without the callback, which is null here. The bound
// of 1 MiB only proves that a real figure came back, since the exact size varies from run to run.
TEST_F(DashboardTest, MemoryIsThisProcessWhileTheCoreIsNotConnected) {
    container().transient().coreStatus.set(CoreStatus::disconnected);
    MemoryModel memory(&container(), {50ms, nullptr});
    const auto total = test::await(memory.readTotal());
    ASSERT_TRUE(total);
    EXPECT_GT(*total, 1024 * 1024);
    QSignalSpy figures(&memory, &MemoryModel::bytesChanged);
    memory.activePolling().setApplicationState(Qt::ApplicationActive);
    memory.activePolling().firstFrameShown();
    // Two changes are awaited, because a single one could come from the first reading alone and
    // would not show that polling repeats.
    ASSERT_TRUE(test::waitFor([&] { return figures.count() >= 2; }));
    EXPECT_GT(memory.bytes(), 1024 * 1024);
    memory.activePolling().setApplicationState(Qt::ApplicationInactive);
    EXPECT_FALSE(memory.activePolling().polling());
    EXPECT_FALSE(memory.activePolling().timerPending());
}

// Whole structs are compared with a copy in which one field was altered, so a setter that touched
// a neighbouring field would fail.
TEST_F(DashboardTest, NetworkRowsWriteOnlyTheirField) {
    SettingsCells& cells = container().settings();
    NetworkSettingsModel rows(&cells);
    const PatchTandrelConfig patch = cells.patchTandrelConfig.value();
    const NetworkProps network = cells.networkSetting.value();
    const VpnProps vpn = cells.vpnSetting.value();

    rows.setTunEnable(!patch.tun.enable);
    PatchTandrelConfig expected = patch;
    expected.tun.enable = !patch.tun.enable;
    EXPECT_EQ(cells.patchTandrelConfig.value(), expected);
    rows.setTunStack(QStringLiteral("gvisor"));
    expected.tun.stack = TunStack::gvisor;
    EXPECT_EQ(cells.patchTandrelConfig.value(), expected);
    // Attached after the real change to gvisor, so any count must come from the repeated or the
    // unknown stack name.
    QSignalSpy tun(&rows, &NetworkSettingsModel::tunChanged);
    rows.setTunStack(QStringLiteral("gvisor"));  // the same stack: nothing
    rows.setTunStack(QStringLiteral("nonsense"));
    EXPECT_EQ(tun.count(), 0);
    EXPECT_EQ(rows.tunStacks(), (QStringList{"gvisor", "system", "mixed"}));

    rows.setSystemProxy(!network.systemProxy);
    NetworkProps expectedNetwork = network;
    expectedNetwork.systemProxy = !network.systemProxy;
    EXPECT_EQ(cells.networkSetting.value(), expectedNetwork);
    rows.setBypassDomain({});
    EXPECT_TRUE(cells.networkSetting.value().bypassDomain.empty());  // an empty list is stored
    rows.setBypassDomain({QStringLiteral("*.example")});
    EXPECT_EQ(rows.bypassDomain(), QStringList{QStringLiteral("*.example")});

    rows.setVpnEnable(!vpn.enable);
    rows.setVpnSystemProxy(!vpn.systemProxy);
    VpnProps expectedVpn = vpn;
    expectedVpn.enable = !vpn.enable;
    expectedVpn.systemProxy = !vpn.systemProxy;
    // Checked after both setters, which also shows that the second write kept the first.
    EXPECT_EQ(cells.vpnSetting.value(), expectedVpn);
}

}  // namespace
}  // namespace brisel
