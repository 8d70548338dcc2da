#include "app/views/proxies/proxies_layout.h"

#include <gtest/gtest.h>

#include <tuple>

namespace brisel::proxies {
namespace {

const TextHeights kHeights{20, 16, 14, 24};

TEST(ProxiesLayout, ColumnsFollowWidthAndLayout) {
    struct Case {
        double width;
        ProxiesLayout layout;
        int columns;
    };
    for (const Case& c : {Case{400, ProxiesLayout::loose, 1}, Case{400, ProxiesLayout::standard, 2},
                          Case{400, ProxiesLayout::tight, 3}, Case{1000, ProxiesLayout::loose, 3},
                          Case{1000, ProxiesLayout::standard, 4}, Case{1000, ProxiesLayout::tight, 5},
                          Case{20, ProxiesLayout::standard, 2}, Case{0, ProxiesLayout::loose, 1},
                          Case{532, ProxiesLayout::standard, 2}, Case{533, ProxiesLayout::standard, 3}}) {
        EXPECT_EQ(columnsFor(c.width, c.layout), c.columns) << c.width;
    }
}

TEST(ProxiesLayout, CardAndHeaderHeights) {
    const double base = 2 * 20 + 16 + 16 + 8 + 4;
    EXPECT_DOUBLE_EQ(itemHeight(ProxyCardType::shrink, kHeights), base);
    EXPECT_DOUBLE_EQ(itemHeight(ProxyCardType::min, kHeights), base - 20);
    EXPECT_DOUBLE_EQ(itemHeight(ProxyCardType::expand, kHeights), base + 14 + 6);
    EXPECT_DOUBLE_EQ(listHeaderHeight(kHeights), 24 + 20 + 4 + 20 + 2);
}

TEST(ProxiesLayout, ScrollToSelected) {
    std::vector<Proxy> members;
    for (int i = 0; i < 9; ++i) members.push_back(Proxy{"p" + std::to_string(i), "Vmess", {}});
    const double h = 100;
    EXPECT_EQ(selectedIndex(members, std::string("p7")), 7);
    EXPECT_EQ(selectedIndex(members, std::string("missing")), 0);
    EXPECT_EQ(selectedIndex(members, std::nullopt), 0);
    EXPECT_DOUBLE_EQ(scrollToSelectedOffset(3, 7, h), 2 * h + 8);
    EXPECT_DOUBLE_EQ(scrollToSelectedOffset(3, 0, h), -8);
    // The tab page: row 0 scrolls to 8, a page that does not scroll not at all,
    // a far row stops at the end.
    EXPECT_EQ(tabLocateTarget(3, 0, h, 500), std::optional<double>(8));
    EXPECT_EQ(tabLocateTarget(3, 7, h, 0), std::nullopt);
    EXPECT_EQ(tabLocateTarget(3, 8, h, 150), std::optional<double>(150));
}

TEST(ProxiesLayout, GroupOffsetsCountHeadersAndUnfoldedRows) {
    const double header = listHeaderHeight(kHeights) + 8;
    const double row = itemHeight(ProxyCardType::expand, kHeights) + 8;
    // 7 members in 3 columns take 3 rows.
    const auto offsets =
        groupOffsets({{7, true}, {4, false}, {2, true}, {0, true}}, 3, kHeights, ProxyCardType::expand);
    ASSERT_EQ(offsets.size(), 4u);
    EXPECT_DOUBLE_EQ(offsets[0], 0);
    EXPECT_DOUBLE_EQ(offsets[1], header + 3 * row);
    EXPECT_DOUBLE_EQ(offsets[2], 2 * header + 3 * row);
    EXPECT_DOUBLE_EQ(offsets[3], 3 * header + 4 * row);
    EXPECT_EQ(rowsFor(7, 3), 3);
    EXPECT_EQ(rowsFor(0, 3), 0);
}

TEST(ProxiesLayout, GroupOffsetBeforeLayoutAndForHiddenGroups) {
    const std::vector<double> offsets{0, 300, 600};
    const ScrollState laid{true, 0, 2000, 500};
    EXPECT_DOUBLE_EQ(groupOffset(offsets, 2, laid), 600);
    // A group a search hides falls back to the first.
    EXPECT_DOUBLE_EQ(groupOffset(offsets, -1, laid), 0);
    // Not laid out yet, or not scrolling: 0.
    EXPECT_DOUBLE_EQ(groupOffset(offsets, 2, ScrollState{false, 0, 2000, 500}), 0);
    EXPECT_DOUBLE_EQ(groupOffset(offsets, 2, ScrollState{true, 0, 0, 500}), 0);
    EXPECT_DOUBLE_EQ(groupOffset({}, 0, laid), 0);
}

TEST(ProxiesLayout, AutoScrollTargets) {
    const double header = 70;
    struct Case {
        double top;
        ScrollState scroll;
        std::optional<double> target;
    };
    for (const Case& c : {
             // Visible: nothing.
             Case{100, {true, 0, 5000, 500}, std::nullopt},
             // At the top edge: nothing (folding the top group does not scroll).
             Case{200, {true, 200, 5000, 500}, std::nullopt},
             // Wholly below: its bottom 24 above the viewport's bottom.
             Case{900, {true, 0, 5000, 500}, 900 + 70 - 500 + 24.0},
             // Above: its top.
             Case{100, {true, 400, 5000, 500}, 100.0},
             // Cut at the bottom edge: the bottom rule.
             Case{460, {true, 0, 5000, 500}, 460 + 70 - 500 + 24.0},
             // Clamped into the extent.
             Case{900, {true, 0, 300, 500}, 300.0},
         }) {
        EXPECT_EQ(autoScrollTarget(c.top, header, c.scroll), c.target)
            << c.top << " at " << c.scroll.position;
    }
}

TEST(ProxiesLayout, ListLocateTarget) {
    const ScrollState scroll{true, 0, 10000, 500};
    // Group offset + gap + the selected row's offset: row 0 lands on the group.
    EXPECT_DOUBLE_EQ(listLocateTarget(300, 3, 0, 100, scroll), 300);
    EXPECT_DOUBLE_EQ(listLocateTarget(300, 3, 7, 100, scroll), 300 + 8 + 2 * 100 + 8);
    EXPECT_DOUBLE_EQ(listLocateTarget(300, 3, 7, 100, ScrollState{true, 0, 250, 500}), 250);
    EXPECT_DOUBLE_EQ(listLocateTarget(0, 3, 0, 100, ScrollState{false, 0, 0, 0}), 0);
}

TEST(ProxiesLayout, TabStepsWrapAtTheEnds) {
    struct Case {
        int count, current, step, expected;
    };
    const Case cases[] = {
        {5, 3, 1, 4}, {5, 4, 1, 0}, {5, 0, -1, 4}, {5, 2, -1, 1}, {1, 0, 1, 0}, {0, 0, 1, -1}, {3, 7, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stepTab(c.count, c.current, c.step), c.expected)
            << c.count << " tabs from " << c.current << " by " << c.step;
    }
}

TEST(ProxiesLayout, ListCursorMovesLikeTheArrowKeys) {
    // 5 members unfolded, a folded group of 3, 7 members unfolded; 3 columns.
    const std::vector<GroupExtent> groups{{5, true}, {3, false}, {7, true}};
    using M = CursorMove;
    struct Case {
        ListCursor from;
        CursorMove move;
        ListCursor to;
    };
    for (const Case& c : {
             Case{{-1, -1}, M::down, {0, -1}},  // no cursor yet: the first header
             Case{{0, -1}, M::down, {0, 0}},
             Case{{0, 0}, M::down, {0, 3}},
             Case{{0, 2}, M::down, {0, 4}},    // the short last row: its last card
             Case{{0, 3}, M::down, {1, -1}},   // from the last row: the next header
             Case{{1, -1}, M::down, {2, -1}},  // a folded group has only its header
             Case{{1, 2}, M::down, {2, -1}},   // a member of a group that folded since
             Case{{2, -1}, M::down, {2, 0}},
             Case{{2, 6}, M::down, {2, 6}},  // the end of the list
             Case{{2, 0}, M::up, {2, -1}},
             Case{{2, 5}, M::up, {2, 2}},
             Case{{2, -1}, M::up, {1, -1}},
             Case{{1, -1}, M::up, {0, 3}},  // into the last row of the group above
             Case{{0, -1}, M::up, {0, -1}},
             Case{{0, 1}, M::left, {0, 0}},
             Case{{0, 0}, M::left, {0, 0}},
             Case{{0, 2}, M::right, {0, 3}},  // on across rows of the same group
             Case{{0, 4}, M::right, {0, 4}},
             Case{{0, -1}, M::right, {0, -1}},
         }) {
        const ListCursor to = moveListCursor(groups, 3, c.from, c.move);
        EXPECT_EQ(to, c.to) << c.from.group << "/" << c.from.member << " move " << static_cast<int>(c.move)
                            << " gave " << to.group << "/" << to.member;
    }
    EXPECT_EQ(moveListCursor({}, 3, {0, 0}, M::down), ListCursor{});
}

TEST(ProxiesLayout, ListCursorRowAndRevealTargets) {
    const std::vector<double> offsets{0, 100, 200};
    EXPECT_DOUBLE_EQ(listCursorTop(offsets, 3, {0, -1}, 50, 70), 0);
    EXPECT_DOUBLE_EQ(listCursorTop(offsets, 3, {2, -1}, 50, 70), 200);
    EXPECT_DOUBLE_EQ(listCursorTop(offsets, 3, {0, 4}, 50, 70), 50 + 78);
    EXPECT_DOUBLE_EQ(listCursorTop(offsets, 3, {5, 0}, 50, 70), 0);

    const ScrollState scroll{true, 100, 1000, 300};
    struct Case {
        double top;
        double height;
        double pinned;
        ScrollState scroll;
        std::optional<double> target;
    };
    for (const Case& c : {
             Case{200, 78, 50, scroll, std::nullopt},          // whole under the pinned header
             Case{120, 78, 50, scroll, 70.0},                  // under the pinned header: down to it
             Case{120, 58, 0, scroll, std::nullopt},           // a header pins itself
             Case{380, 78, 50, scroll, 380 + 78 - 300.0},      // cut at the bottom
             Case{2000, 78, 50, scroll, 1000.0},               // clamped into the extent
             Case{2000, 78, 50, ScrollState{}, std::nullopt},  // no layout yet
         }) {
        EXPECT_EQ(revealTarget(c.top, c.height, c.pinned, c.scroll), c.target) << c.top;
    }
}

}  // namespace
}  // namespace brisel::proxies
