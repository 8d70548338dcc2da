// The lines page's notifier and the automatic-selection switch against the
// stand-in core: cached delays, batch-by-batch tests, refusals while busy,
// manual and automatic picks, the mode switch and the refresh.

#include "app/custom/providers/node_selection.h"

#include "app/custom/utils/node_auto_select.h"
#include "tests/custom_flows/flows_harness.h"

#include <QSignalSpy>

namespace brisel {
namespace {

class NodeSelectionTest : public test::FlowsSuite {
  protected:
    void SetUp() override {
        FlowsSuite::SetUp();
        // Switched off before the user info is loaded, so the load and the tests begin without
        // automatic selection.
        autoSelect->setAutoSelect(false);
        test::await(accelerate->onUserInfoLoaded(signIn()));
        // The load has imported the subscription and applied it, which filled the groups. Without
        // them the page would have no nodes and the tests below would check nothing.
        ASSERT_FALSE(state.groups.empty());
    }

    std::unique_ptr<NodeSelection> open(bool initialTest = false) {
        // The page gets the notifier's own ports, so what it picks or measures lands in the same
        // state the tests read.
        auto page = std::make_unique<NodeSelection>(accelerate->ports(), *autoSelect, initialTest);
        QObject::connect(page.get(), &NodeSelection::showMessage,
                         [this](const QString& m) { messages << m; });
        // Closing is only counted; the page object stays, and the tests go on reading its state
        // afterwards.
        QObject::connect(page.get(), &NodeSelection::closePage, [this] { ++closes; });
        return page;
    }

    QStringList messages;
    int closes = 0;
};

TEST_F(NodeSelectionTest, CachedDelaysShowAtOnceThenASilentTestRefreshesThem) {
    // Clears what the load may have measured, so that the one delay set next is the only one the
    // page can find.
    state.delays = DelayMap{};
    state.setDelay(Delay{"香港 01", "http://other.test/204", 85});
    auto page = open(true);
    // No delays under the group's URL: the other URL's are shown.
    EXPECT_TRUE(page->state().isSpeedTestDone);
    EXPECT_EQ(*page->state().delayMap.find("香港 01"), 85);
    // The value shown need not equal the measured 85, so only its range is checked.
    const auto shown = *page->state().displayDelayMap.find("香港 01");
    EXPECT_GE(shown, 20);
    EXPECT_LE(shown, 120);

    // One turn later the silent test runs, without a message.
    ASSERT_TRUE(test::waitFor([&] { return page->state().isDelayTesting; }));
    ASSERT_TRUE(test::waitFor([&] { return !page->state().isDelayTesting; }, std::chrono::seconds(30)));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(page->state().isSpeedTestDone);
    const auto visible = page->filteredNodes();
    for (const auto& node : visible) {
        const auto* measured = page->state().delayMap.find(node.name);
        ASSERT_NE(measured, nullptr) << node.name;
        const bool open = standin().announce.at("nodes").contains(node.name);
        (void)open;
        const auto display = *page->state().displayDelayMap.find(node.name);
        // The two maps must agree: -1 is shown exactly when the measurement is not usable. A node
        // measured at -1 has to show -1, and one with a usable delay must not.
        EXPECT_EQ(display == -1, !NodeAutoSelect::isUsableDelay(*measured)) << node.name;
    }
    // Closed listeners failed.
    EXPECT_EQ(*page->state().delayMap.find("台湾 01"), -1);
}

TEST_F(NodeSelectionTest, BusyRefusalsAndAPickThatStopsTheTest) {
    auto page = open();
    // Started but not awaited: it runs up to its first wait and leaves the page busy, which the
    // next lines rely on.
    auto testing = page->delayTest();
    EXPECT_TRUE(page->state().isDelayTesting);
    test::await(page->delayTest());
    // Entry 0 came from the start of the first test, so the refusal of the second call is entry 1.
    EXPECT_EQ(messages.value(1), QString::fromUtf8(NodeSelection::kStillTesting));

    // A pick during the test: it is taken, the page closes, the switch is off.
    autoSelect->setAutoSelect(true);
    // The switch was turned on just before, so finding it off afterwards shows that a manual pick
    // ends the automatic mode.
    test::await(page->selectNode("日本东京 01"));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(autoSelect->enabled());
    EXPECT_FALSE(page->state().isAutoSelect);
    EXPECT_EQ(page->state().selectedProxyName, "日本东京 01");
    // The pick is stored under both groups, so a lookup through either of them finds the same
    // node.
    EXPECT_EQ(*state.current()->selectedMap.find("GLOBAL"), "日本东京 01");
    EXPECT_EQ(*state.current()->selectedMap.find("BriselVPN"), "日本东京 01");
    // The interrupted test still has to end properly, clearing the busy flag and giving its
    // closing message. Awaiting it also keeps the page alive until it is done.
    test::await(std::move(testing));
    EXPECT_FALSE(page->state().isDelayTesting);
    EXPECT_EQ(messages.last(), QString::fromUtf8(NodeSelection::kTested));
}

TEST_F(NodeSelectionTest, TheAutomaticModePicksTheBestMeasuredNodeWithoutTestingAgain) {
    auto page = open();
    test::await(page->delayTest(false));
    ASSERT_TRUE(page->state().isSpeedTestDone);
    // Taken after the page's own test, so an unchanged count means that the pick used the delays
    // already measured.
    const int tests = handler->count(CoreMethod::asyncTestDelay);
    test::await(page->selectAutoMode());
    EXPECT_EQ(handler->count(CoreMethod::asyncTestDelay), tests);
    EXPECT_TRUE(autoSelect->enabled());
    EXPECT_TRUE(page->state().isAutoSelect);
    EXPECT_EQ(closes, 1);
    const auto best = page->state().selectedProxyName;
    ASSERT_FALSE(best.empty());
    for (const auto& [name, delay] : page->state().delayMap) {
        // Failed nodes are left out of the comparison: a -1 would otherwise count as lower than
        // the best real delay.
        if (NodeAutoSelect::isUsableDelay(delay)) {
            EXPECT_LE(*page->state().delayMap.find(best), delay);
        }
    }

    // The switch survives a restart of its cell.
    autoSelect->setAutoSelect(false);
    // The switch was on until the line above, so a new object that reads false must have got it
    // from the preferences.
    AutoSelectMode again(Preferences::instance());
    EXPECT_FALSE(again.enabled());
}

TEST_F(NodeSelectionTest, ModeSwitchAndRefresh) {
    auto page = open();
    // Asking for the mode already in force must change nothing and say nothing.
    page->changeProxyMode(Mode::rule);
    EXPECT_TRUE(messages.isEmpty());
    page->changeProxyMode(Mode::global);
    EXPECT_EQ(messages.last(), QStringLiteral("已切换至全局模式"));
    // The message comes at once, but the mode itself changes later through the setup action, so it
    // is waited for.
    ASSERT_TRUE(test::waitFor([&] { return state.options.mode == Mode::global; }));
    page->changeProxyMode(Mode::rule);
    EXPECT_EQ(messages.last(), QStringLiteral("已切换至智能模式"));
    EXPECT_EQ(state.current()->currentGroupName.value_or(""), "BriselVPN");

    messages.clear();
    test::await(page->refreshNodes());
    // Only the first and the last message are fixed; others may come between them.
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages.first(), QString::fromUtf8(NodeSelection::kRefreshing));
    EXPECT_EQ(messages.last(), QString::fromUtf8(NodeSelection::kRefreshed));
    EXPECT_FALSE(page->state().isRefreshing);
    EXPECT_TRUE(page->state().isSpeedTestDone);

    // A failed download: the old list stays.
    faults({{"reset", true}, {"expireSessions", true}});
    auto profile = *state.current();
    // Points the stored profile at an address whose token the backend does not accept, so the next
    // refresh fails in the download.
    profile.url = backend() + "/api/v1/client/subscribe?token=nope";
    state.put(profile);
    messages.clear();
    const auto names = page->state().proxyNames;
    test::await(page->refreshNodes());
    EXPECT_EQ(messages.last(), QString::fromUtf8(NodeSelection::kRefreshFailed));
    EXPECT_EQ(page->state().proxyNames, names);
    // The busy flag has to be cleared on failure as well, or the page would refuse later
    // refreshes.
    EXPECT_FALSE(page->state().isRefreshing);
}

TEST_F(NodeSelectionTest, WithoutGroupsTheListIsEmptyAndATestEndsAtOnce) {
    // Removed after the fixture has loaded them, so the page opens on a signed-in state that
    // merely has no groups.
    state.groups.clear();
    auto page = open();
    EXPECT_TRUE(page->filteredNodes().empty());
    // A group with the default name is returned even when there is none, so callers need no
    // separate case for it.
    EXPECT_EQ(page->latestProxyGroup().name, "BriselVPN");
    test::await(page->delayTest());
    EXPECT_EQ(messages.last(), QString::fromUtf8(NodeSelection::kTested));
    test::await(page->selectAutoMode());
    EXPECT_EQ(messages.last(), QString::fromUtf8(NodeSelection::kNoNode));
    // With nothing to choose, the automatic mode must not be left switched on.
    EXPECT_FALSE(autoSelect->enabled());
}

}  // namespace
}  // namespace brisel
