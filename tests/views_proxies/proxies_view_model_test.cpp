/*
 * Drives ProxiesViewModel over a profile seeded from a fixture folder and checks what its item
 * models show and what reaches the profile. A test acts through the view model's own calls or by
 * writing to the container's cells, then reads the groups, list rows, members or tab pages. Signal
 * spies matter as much as the values: a change must arrive without a model reset and leave
 * unrelated rows silent. Choices, folds and the current tab reach the profile later, so they are
 * polled with test::waitFor, while queries, widths and style writes are read back at once.
 */
#include "app/views/proxies/proxies_view_model.h"

#include "app/store/state_container.h"
#include "app/views/proxies/proxies_style_model.h"
#include "tests/support/build_paths.h"
#include "tests/support/model_check.h"
#include "tests/support/seeded_home.h"
#include "tests/support/test_util.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace brisel {
namespace {

// Group and proxy names exactly as the seeded profile holds them. Models and maps are looked up by
// these strings, so a changed character here finds nothing.
const char* const kAuto = "♻️ 自动选择";
const char* const kProxy = "🚀 节点选择 Proxy";
const char* const kBalance = "⚖️ 负载均衡 ロードバランス";
const char* const kHongKong = "🌐 香港 Hong Kong";
const char* const kJp = "🇯🇵 日本 東京 01 👨‍👩‍👧";
const char* const kRu = "Москва 03 — резервный узел";
const char* const kUrl = "https://www.gstatic.com/generate_204";

QString q(const char* text) { return QString::fromUtf8(text); }

class ProxiesViewModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home =
            std::make_unique<test::SeededHome>(brisel::test::sourcePath("/tests/fixtures/ui/views_proxies"));
        vm = std::make_unique<ProxiesViewModel>(container(), nullptr);
        vm->setTextHeights(20, 16, 14, 24);
        // At this width the seeded layout gives three columns and the tight one four; the folding
        // test narrows to 400 for two.
        vm->setViewWidth(700);
        // Attached after the sizes are set, so the checks start from the models as the tests first
        // see them.
        groupsCheck = std::make_unique<test::ModelCheck>(vm->groups());
        rowsCheck = std::make_unique<test::ModelCheck>(vm->listRows());
    }
    void TearDown() override {
        // Users go before what they use: the checks watch models got from the view model, and the
        // view model works on the home's container.
        groupsCheck.reset();
        rowsCheck.reset();
        vm.reset();
        home.reset();
    }
    StateContainer& container() { return home->state().container(); }
    // Returns a copy of the current profile, read anew on each call, so a waitFor predicate sees
    // later writes. The seed must provide a current profile, as the result is dereferenced here.
    Profile profile() { return *container().currentProfile(); }
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        for (const auto& row : vm->groups()->rows()) names.push_back(row.name);
        return names;
    }

    std::unique_ptr<test::SeededHome> home;
    std::unique_ptr<ProxiesViewModel> vm;
    std::unique_ptr<test::ModelCheck> groupsCheck;
    std::unique_ptr<test::ModelCheck> rowsCheck;
};

TEST_F(ProxiesViewModelTest, ShowsTheModesGroupsAndTheProfilesTab) {
    EXPECT_TRUE(vm->isTabStyle());
    EXPECT_TRUE(vm->hasProviders());
    EXPECT_EQ(vm->groups()->count(), 5);
    EXPECT_EQ(vm->currentGroupName(), q(kProxy));
    EXPECT_EQ(vm->columns(), 3);
    // The list layout's rows are made only while it shows.
    EXPECT_EQ(vm->listRows()->count(), 0);
    writeProxiesStyleField(container().settings().proxiesStyleSetting, QStringLiteral("type"),
                           QStringLiteral("list"));
    // Two unfolded groups: their headers and rows of three.
    const auto& rows = vm->listRows()->rows();
    int headers = 0;
    for (const auto& row : rows) headers += row.header ? 1 : 0;
    EXPECT_EQ(headers, 5);
    // Five headers, two rows for the first group's five members (3 + 2) and one row for the other
    // unfolded group: 8 in all.
    EXPECT_EQ(rows.size(), 5u + 2u + 1u);
    EXPECT_EQ(rows[1].members.size(), 3u);
    EXPECT_EQ(rows[2].members.size(), 2u);  // the short last row
}

TEST_F(ProxiesViewModelTest, SearchNarrowsOnEveryKeystrokeWithoutResets) {
    ProxyMembersModel* members = vm->membersModel(q(kHongKong));
    test::ModelCheck membersCheck(members);
    QSignalSpy groupResets(vm->groups(), &QAbstractItemModel::modelReset);
    QSignalSpy rowResets(vm->listRows(), &QAbstractItemModel::modelReset);
    QSignalSpy memberResets(members, &QAbstractItemModel::modelReset);
    QSignalSpy tabs(vm.get(), &ProxiesViewModel::currentTabChanged);
    const QString text = QStringLiteral("hk 0");
    // Types "h", "hk", "hk " and "hk 0" one after another, as a user would; the query cell must
    // hold each prefix straight after the call.
    for (int n = 1; n <= text.size(); ++n) {
        vm->setQuery(text.left(n));
        EXPECT_EQ(container().transient().query.watch(QueryTag::proxies)->value(),
                  text.left(n).toStdString());
    }
    EXPECT_EQ(shownNames(), std::vector<std::string>{kHongKong});
    // Lower case finds the upper-case names. The whole text must match: HK 10 contains a 0 but not
    // "hk 0", so it goes and nine members stay.
    EXPECT_EQ(members->count(), 9);  // HK 01 .. HK 09
    // The shown tab's group is gone: the first tab is shown and stored.
    EXPECT_GE(tabs.count(), 1);
    EXPECT_EQ(vm->currentGroupName(), q(kHongKong));
    ASSERT_TRUE(test::waitFor([&] { return profile().currentGroupName == std::string(kHongKong); }));
    vm->setQuery({});
    EXPECT_EQ(vm->groups()->count(), 5);
    EXPECT_EQ(members->count(), 14);
    // A reset would make the views drop all their items, so narrowing and widening must come as
    // row insertions, removals and changes.
    EXPECT_EQ(groupResets.count(), 0);
    EXPECT_EQ(rowResets.count(), 0);
    EXPECT_EQ(memberResets.count(), 0);
}

// "0" keeps every member of the URLTest and LoadBalance groups, hides the
// Direct group and narrows Hong Kong to HK 01 .. HK 10; clearing it brings
// HK 11 .. HK 14 back in one insertion and leaves the unchanged groups'
// rows alone.
TEST_F(ProxiesViewModelTest, AClearingKeystrokeTouchesOnlyGroupsWhoseMembersChange) {
    // All three members of this group match both queries, so its model must stay silent in both
    // passes.
    ProxyMembersModel* kept = vm->membersModel(q(kAuto));
    ProxyMembersModel* hk = vm->membersModel(q(kHongKong));
    test::ModelCheck keptCheck(kept);
    test::ModelCheck hkCheck(hk);
    // Looks the row up again each time because rows shift when a group is hidden. The -1 for a
    // hidden group lies below each reported row, so no range can cover it.
    const auto groupRow = [&](const char* name) {
        const auto& rows = vm->groups()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].name == name) return static_cast<int>(i);
        }
        return -1;
    };
    // The order counts: the empty query must start from the list narrowed by "0".
    for (const QString& text : {QStringLiteral("0"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        QSignalSpy keptSignals(kept, &QAbstractItemModel::dataChanged);
        QSignalSpy keptInserted(kept, &QAbstractItemModel::rowsInserted);
        QSignalSpy keptRemoved(kept, &QAbstractItemModel::rowsRemoved);
        QSignalSpy keptResets(kept, &QAbstractItemModel::modelReset);
        QSignalSpy hkInserted(hk, &QAbstractItemModel::rowsInserted);
        QSignalSpy hkRemoved(hk, &QAbstractItemModel::rowsRemoved);
        QSignalSpy groupChanges(vm->groups(), &QAbstractItemModel::dataChanged);
        QSignalSpy groupResets(vm->groups(), &QAbstractItemModel::modelReset);
        vm->setQuery(text);
        EXPECT_EQ(kept->count(), 3);
        EXPECT_EQ(keptSignals.count() + keptInserted.count() + keptRemoved.count() + keptResets.count(), 0);
        EXPECT_EQ(groupResets.count(), 0);
        // dataChanged carries the first and last index of a range, both inclusive. One signal for
        // rows 0 to 4 would cover row 1, the URLTest group, and fail.
        for (const auto& change : groupChanges) {
            const int first = change.at(0).toModelIndex().row();
            const int last = change.at(1).toModelIndex().row();
            EXPECT_FALSE(first <= groupRow(kAuto) && groupRow(kAuto) <= last);
            EXPECT_FALSE(first <= groupRow(kBalance) && groupRow(kBalance) <= last);
        }
        if (text.isEmpty()) {
            EXPECT_EQ(hk->count(), 14);
            ASSERT_EQ(hkInserted.count(), 1);
            // rowsInserted gives parent, first and last. Rows 10 to 13 are four members after the
            // ten kept ones: HK 11 to HK 14.
            EXPECT_EQ(hkInserted.at(0).at(1).toInt(), 10);
            EXPECT_EQ(hkInserted.at(0).at(2).toInt(), 13);
            EXPECT_EQ(vm->groups()->count(), 5);
        } else {
            EXPECT_EQ(hk->count(), 10);
            EXPECT_EQ(hkRemoved.count(), 1);
            EXPECT_EQ(vm->groups()->count(), 4);
        }
    }
}

TEST_F(ProxiesViewModelTest, ADelayChangesOnlyTheRowsThatShowIt) {
    ProxyMembersModel* outer = vm->membersModel(q(kProxy));
    ProxyMembersModel* hk = vm->membersModel(q(kHongKong));
    test::ModelCheck outerCheck(outer);
    QSignalSpy outerChanges(outer, &QAbstractItemModel::dataChanged);
    QSignalSpy hkChanges(hk, &QAbstractItemModel::dataChanged);
    QSignalSpy outerResets(outer, &QAbstractItemModel::modelReset);
    // The URLTest group's choice is Москва: the nested card follows it.
    const QModelIndex nested = outer->index(0);
    // Row 0 of the selector is itself a group, and its card shows the delay of the proxy that
    // group has chosen.
    EXPECT_EQ(outer->data(nested, ProxyMembersModel::NameRole).toString(), q(kAuto));
    EXPECT_EQ(outer->data(nested, ProxyMembersModel::DelayRole).toLongLong(), -1);
    EXPECT_EQ(outer->data(nested, ProxyMembersModel::DescRole).toString(),
              QStringLiteral("URLTest(") + q(kRu) + ")");
    // A storm of results for one proxy is one pass.
    for (int value = 1; value <= 30; ++value) container().proxiesAction().setDelay(Delay{kRu, kUrl, value});
    // The changes may arrive only once the event loop runs. Draining it afterwards catches late
    // signals, so an unwanted row would show up below.
    ASSERT_TRUE(test::waitFor([&] { return outerChanges.count() > 0; }));
    test::drainPostedEvents();
    // Rows 0 (the nested group) and 3 (Москва itself), the delay role only.
    std::set<int> rows;
    for (const auto& call : outerChanges) {
        const auto from = call[0].value<QModelIndex>();
        // One row per signal: a merged range 0 to 3 would also touch rows 1 and 2, which do not
        // show this proxy.
        EXPECT_EQ(from, call[1].value<QModelIndex>());
        // An empty role list would mean every role to a view, so the exact list is required.
        EXPECT_EQ(call[2].value<QList<int>>(), QList<int>{ProxyMembersModel::DelayRole});
        rows.insert(from.row());
    }
    EXPECT_EQ(rows, (std::set<int>{0, 3}));
    EXPECT_EQ(outer->data(nested, ProxyMembersModel::DelayRole).toLongLong(), 30);
    EXPECT_EQ(hkChanges.count(), 0);
    EXPECT_EQ(outerResets.count(), 0);
}

TEST_F(ProxiesViewModelTest, TappingCardsStoresChoicesByGroupType) {
    ProxyMembersModel* outer = vm->membersModel(q(kProxy));
    QSignalSpy frames(outer, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(outer, &QAbstractItemModel::modelReset);
    // Selector: the choice is stored at once and the frame follows.
    vm->chooseProxy(q(kProxy), q(kJp));
    ASSERT_TRUE(test::waitFor([&] {
        // find gives a pointer into the profile copy that profile() returns. The copy lives to the
        // end of this expression, so the pointer must not be kept in a variable.
        return profile().selectedMap.find(kProxy) != nullptr && *profile().selectedMap.find(kProxy) == kJp;
    }));
    ASSERT_TRUE(test::waitFor(
        [&] { return outer->data(outer->index(1), ProxyMembersModel::SelectedRole).toBool(); }));
    EXPECT_GT(frames.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    // URLTest: tapping the fixed choice clears it; once more fixes it again.
    vm->chooseProxy(q(kAuto), q(kRu));
    // The seed already fixes this proxy, so the first tap clears it. The group's entry stays in
    // the map through both taps, which is what lets these waits dereference find directly.
    ASSERT_TRUE(test::waitFor([&] { return *profile().selectedMap.find(kAuto) == ""; }));
    vm->chooseProxy(q(kAuto), q(kRu));
    ASSERT_TRUE(test::waitFor([&] { return *profile().selectedMap.find(kAuto) == kRu; }));
    ProxyMembersModel* autoModel = vm->membersModel(q(kAuto));
    EXPECT_TRUE(autoModel->data(autoModel->index(2), ProxyMembersModel::FixedRole).toBool());
    // LoadBalance: a notice, nothing stored.
    QSignalSpy notices(vm.get(), &ProxiesViewModel::notice);
    vm->chooseProxy(q(kBalance), q(kJp));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("The current proxy group cannot be selected."));
    EXPECT_EQ(profile().selectedMap.find(kBalance), nullptr);
}

TEST_F(ProxiesViewModelTest, FoldingStoresTheUnfoldedSetAndChangesOnlyThatGroupsRows) {
    writeProxiesStyleField(container().settings().proxiesStyleSetting, QStringLiteral("type"),
                           QStringLiteral("list"));
    QSignalSpy resets(vm->listRows(), &QAbstractItemModel::modelReset);
    const int before = vm->listRows()->count();
    vm->toggleFold(q(kHongKong));
    ASSERT_TRUE(test::waitFor([&] { return profile().unfoldSet.contains(kHongKong); }));
    ASSERT_TRUE(test::waitFor([&] { return vm->listRows()->count() == before + 5; }));  // 14 in 3 columns
    const double header = vm->listHeaderHeight() + 8;
    const double row = vm->itemHeight() + 8;
    // The fifth group starts below four headers and the card rows of the groups before it: 2, 1
    // and 5, the last being the newly unfolded Hong Kong group.
    EXPECT_DOUBLE_EQ(vm->offsets()[4], 4 * header + (2 + 1 + 5) * row);
    vm->toggleFold(q(kProxy));
    ASSERT_TRUE(test::waitFor([&] { return !profile().unfoldSet.contains(kProxy); }));
    // Five rows came and two go with this group: 8 + 5 - 2 = 11.
    ASSERT_TRUE(test::waitFor([&] { return vm->listRows()->count() == before + 3; }));
    EXPECT_EQ(resets.count(), 0);
    // Narrower: two columns, rows regrouped without a reset.
    vm->setViewWidth(400);
    EXPECT_EQ(vm->columns(), 2);
    // Five headers, 2 rows for the other unfolded group and 14 / 2 = 7 for Hong Kong; the folded
    // group adds none.
    EXPECT_EQ(vm->listRows()->count(), 5 + 2 + 7);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(ProxiesViewModelTest, StyleFieldsWriteOnlyChanges) {
    QSignalSpy style(vm.get(), &ProxiesViewModel::styleChanged);
    QSignalSpy saved(&container().settings().proxiesStyleSetting, &CellBase::changed);
    // These two writes repeat the seeded values, so the cell must not report a change.
    writeProxiesStyleField(container().settings().proxiesStyleSetting, QStringLiteral("type"),
                           QStringLiteral("tab"));
    writeProxiesStyleField(container().settings().proxiesStyleSetting, QStringLiteral("cardType"),
                           QStringLiteral("expand"));
    EXPECT_EQ(saved.count(), 0);
    writeProxiesStyleField(container().settings().proxiesStyleSetting, QStringLiteral("type"),
                           QStringLiteral("list"));
    EXPECT_FALSE(vm->isTabStyle());
    EXPECT_EQ(vm->styleType(), QStringLiteral("list"));
    writeProxiesStyleField(container().settings().proxiesStyleSetting, QStringLiteral("layout"),
                           QStringLiteral("tight"));
    EXPECT_EQ(vm->columns(), 4);
    writeProxiesStyleField(container().settings().proxiesStyleSetting, QStringLiteral("cardType"),
                           QStringLiteral("min"));
    // Comes to 64, using the 20 and 16 given as text heights in SetUp.
    EXPECT_DOUBLE_EQ(vm->itemHeight(), 2 * 20 + 16 + 16 + 8 + 4 - 20);
    // One signal for each write that changed something: type, layout and cardType.
    EXPECT_EQ(saved.count(), 3);
    EXPECT_EQ(style.count(), 3);
    EXPECT_EQ(container().config().proxiesStyleProps.layout, ProxiesLayout::tight);
}

TEST_F(ProxiesViewModelTest, GroupTestsAreGuardedAndShowSpinnersThenDelays) {
    int inFlight = 0;
    int maxInFlight = 0;
    int calls = 0;
    DelayTesterPorts ports = delayTesterPortsOf(container());
    // A coroutine that uses the counters by reference across a suspension, so the test must wait
    // for each run to end before it returns. url and name are taken by value because the caller's
    // strings may be gone when the timer resumes it.
    ports.getDelay = [&](std::string url, std::string name) -> QCoro::Task<Delay> {
        ++calls;
        maxInFlight = std::max(maxInFlight, ++inFlight);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
        --inFlight;
        // Names with 01 answer 77 and the rest -1, so HK 01 in row 0 and HK 06 in row 5 end
        // differently.
        co_return Delay{name, url, name.find("01") != std::string::npos ? 77 : -1};
    };
    vm->tester() = DelayTester(ports);
    const auto sortBefore = container().transient().sortNum.value();
    ProxyMembersModel* hk = vm->membersModel(q(kHongKong));
    test::ModelCheck hkCheck(hk);
    EXPECT_TRUE(vm->testGroup(q(kHongKong)));
    EXPECT_FALSE(vm->testGroup(q(kHongKong)));  // the header's own guard
    EXPECT_TRUE(vm->groupTesting(q(kHongKong)));
    // Spinners first.
    ASSERT_TRUE(test::waitFor([&] {
        // 0 stands for a running test. A null value would also convert to 0, so isNull is checked
        // as well.
        return hk->data(hk->index(13), ProxyMembersModel::DelayRole).toLongLong() == 0 &&
               !hk->data(hk->index(13), ProxyMembersModel::DelayRole).isNull();
    }));
    ASSERT_TRUE(test::waitFor([&] { return !vm->groupTesting(q(kHongKong)); }));
    EXPECT_EQ(calls, 14);
    // A finished group test raises sortNum once, not once per result.
    EXPECT_EQ(container().transient().sortNum.value(), sortBefore + 1);
    test::drainPostedEvents();
    EXPECT_EQ(hk->data(hk->index(0), ProxyMembersModel::DelayRole).toLongLong(), 77);
    EXPECT_EQ(hk->data(hk->index(5), ProxyMembersModel::DelayRole).toLongLong(), -1);
    // The tab's test ignores presses while it runs.
    EXPECT_TRUE(vm->testCurrentGroup());
    EXPECT_FALSE(vm->testCurrentGroup());
    ASSERT_TRUE(test::waitFor([&] { return !vm->tabTesting(); }));
    EXPECT_LE(maxInFlight, 50);
}

TEST_F(ProxiesViewModelTest, ProvidersEntryFollowsTheCell) {
    QSignalSpy flag(vm.get(), &ProxiesViewModel::hasProvidersChanged);
    container().transient().providers.set({});
    EXPECT_FALSE(vm->hasProviders());
    EXPECT_EQ(flag.count(), 1);
}

TEST_F(ProxiesViewModelTest, TheLoadingBarFollowsTheProxiesLoadingFlag) {
    QSignalSpy loading(vm.get(), &ProxiesViewModel::loadingChanged);
    auto flag = container().transient().loading.watch(LoadingTag::proxies);
    EXPECT_FALSE(vm->isLoading());
    flag->set(true);  // a configuration is being applied
    EXPECT_TRUE(vm->isLoading());
    flag->set(false);
    EXPECT_FALSE(vm->isLoading());
    EXPECT_EQ(loading.count(), 2);
}

// The list layout's cursor over the seeded groups: the first arrow lands on
// the header of the group at the top, Enter on a card chooses it, and the
// cursor falls back to its header when the group folds and goes with the
// group when a search hides it.
TEST_F(ProxiesViewModelTest, TheListCursorFollowsKeysFoldsAndSearches) {
    writeProxiesStyleField(container().settings().proxiesStyleSetting, QStringLiteral("type"),
                           QStringLiteral("list"));
    QSignalSpy moved(vm.get(), &ProxiesViewModel::listCursorChanged);
    EXPECT_TRUE(vm->cursorGroup().isEmpty());
    EXPECT_FALSE(vm->moveListCursor(Qt::Key_A));
    EXPECT_FALSE(vm->chooseAtListCursor());
    ASSERT_TRUE(vm->moveListCursor(Qt::Key_Down));
    EXPECT_EQ(vm->cursorGroup(), q(kProxy));
    EXPECT_EQ(vm->cursorMember(), -1);
    EXPECT_FALSE(vm->chooseAtListCursor());  // a header folds in the view
    // From the header, Down enters the first row of cards at member 0 and Right moves to member 1,
    // the card the wait below finds stored.
    vm->moveListCursor(Qt::Key_Down);
    vm->moveListCursor(Qt::Key_Right);
    EXPECT_EQ(vm->cursorMember(), 1);
    ASSERT_TRUE(vm->chooseAtListCursor());
    ASSERT_TRUE(test::waitFor([&] {
        return profile().selectedMap.find(kProxy) != nullptr && *profile().selectedMap.find(kProxy) == kJp;
    }));
    // Before any layout the reveal has nothing to scroll.
    EXPECT_TRUE(vm->listCursorReveal().isNull());
    vm->toggleFold(q(kProxy));
    ASSERT_TRUE(test::waitFor([&] { return vm->cursorMember() == -1; }));
    EXPECT_EQ(vm->cursorGroup(), q(kProxy));
    // The query matches only members of Hong Kong, HK 10 to HK 14, so the group under the cursor
    // is hidden.
    vm->setQuery(QStringLiteral("HK 1"));
    ASSERT_TRUE(test::waitFor([&] { return vm->cursorGroup().isEmpty(); }));
    // The header, Down, Right, the fold and the search each moved the cursor once or more.
    EXPECT_GE(moved.count(), 5);
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

std::vector<std::pair<std::string, bool>> pagesOf(const ProxyTabPagesModel& model) {
    std::vector<std::pair<std::string, bool>> pages;
    for (const auto& row : model.rows()) pages.emplace_back(row.name, row.current);
    return pages;
}

TEST_F(ProxiesViewModelTest, OnlyTheCurrentTabAndItsNeighboursHavePages) {
    test::ModelCheck pagesCheck(vm->tabPages());
    using Pages = std::vector<std::pair<std::string, bool>>;
    // The first tab has no left neighbour, so there are two pages and not three.
    EXPECT_EQ(pagesOf(*vm->tabPages()), (Pages{{kProxy, true}, {kAuto, false}}));
    QSignalSpy removed(vm->tabPages(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(vm->tabPages(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(vm->tabPages(), &QAbstractItemModel::modelReset);
    // A neighbour becomes current: its page stays, one new neighbour comes.
    vm->setCurrentTab(1);
    EXPECT_EQ(pagesOf(*vm->tabPages()), (Pages{{kProxy, false}, {kAuto, true}, {kBalance, false}}));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    vm->setCurrentTab(3);
    // Tabs 2 to 4 are live now, which puts the current one in the middle, at row 1.
    EXPECT_EQ(vm->tabPages()->rows().size(), 3u);
    EXPECT_EQ(vm->tabPages()->rows()[1].name, kHongKong);
    EXPECT_TRUE(vm->tabPages()->rows()[1].current);
    // A search that hides groups keeps the live pages that stay live.
    vm->setQuery(QStringLiteral("HK"));
    // With one group left there are no neighbours. A page that stays live must not come back
    // through a reset, which the next check rules out.
    EXPECT_EQ(pagesOf(*vm->tabPages()), (Pages{{kHongKong, true}}));
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(ProxiesViewModelTest, CtrlTabAndCtrlPageKeysChangeTabs) {
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    struct Case {
        int key, modifiers;
        bool taken;
        int tab;
    };
    // Five tabs, from the first.
    const Case cases[] = {
        {Qt::Key_Tab, ctrl, true, 1},
        {Qt::Key_PageDown, ctrl, true, 2},
        {Qt::Key_Backtab, ctrl | shift, true, 1},
        {Qt::Key_PageUp, ctrl, true, 0},
        {Qt::Key_Tab, ctrl | shift, true, 4},
        {Qt::Key_Tab, ctrl, true, 0},
        {Qt::Key_Tab, 0, false, 0},
        {Qt::Key_Tab, ctrl | Qt::AltModifier, false, 0},
        {Qt::Key_PageDown, ctrl | shift, false, 0},
        {Qt::Key_Right, ctrl, false, 0},
    };
    // The cases share one view model and run in order, each starting on the tab the last one left:
    // Ctrl+Shift+Tab on tab 0 wraps to 4, and the next Ctrl+Tab wraps back to 0. Shift+Tab can
    // reach the program as Backtab or as Tab with Shift, so both are listed. A refused key must
    // leave the tab alone.
    for (const auto& c : cases) {
        EXPECT_EQ(vm->switchTabByKey(c.key, c.modifiers), c.taken) << c.key << " " << c.modifiers;
        EXPECT_EQ(vm->currentTab(), c.tab) << c.key << " " << c.modifiers;
    }
}

TEST_F(ProxiesViewModelTest, StoringTheCurrentTabRebuildsNoModel) {
    // The spies are set before the switch and read only after the profile has been written, so
    // signals caused by the write itself are counted.
    QSignalSpy groupsChanged(vm->groups(), &QAbstractItemModel::dataChanged);
    QSignalSpy rowsChanged(vm->listRows(), &QAbstractItemModel::dataChanged);
    QSignalSpy rowsInserted(vm->listRows(), &QAbstractItemModel::rowsInserted);
    vm->setCurrentTab(3);
    // The tab is written to the profile after this turn of the event loop.
    ASSERT_TRUE(test::waitFor([&] { return profile().currentGroupName == std::string(kHongKong); }));
    EXPECT_EQ(groupsChanged.count(), 0);
    EXPECT_EQ(rowsChanged.count(), 0);
    EXPECT_EQ(rowsInserted.count(), 0);
}

}  // namespace
}  // namespace brisel
