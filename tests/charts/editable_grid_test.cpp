/*
 * Checks the reordering, adding and deleting of grid items, from the pure order functions to the
 * state object behind the editor. Dragging only changes an order of indexes and the translations
 * derived from it. The item list itself changes when the drop or the deletion has finished its
 * movement, and then saved is emitted. Meanwhile snapshot already shows the outcome and items the
 * list before it, so most tests compare the two.
 */
#include "app/widgets/grid/editable_grid.h"

#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using grid::OutlineSegment;

TEST(EditableGridOrder, MoveInOrder) {
    struct Row {
        std::vector<int> order;
        int from, to;
        std::vector<int> want;
    };
    // Both numbers are places in the order, not items: in {1, 2, 0} the move from 2 to 0 takes
    // item 0 to the front. A place of −1 leaves the order alone.
    const Row rows[] = {
        {{0, 1, 2}, 0, 2, {1, 2, 0}}, {{1, 2, 0}, 2, 0, {0, 1, 2}},  {{0, 1, 2, 3}, 3, 1, {0, 3, 1, 2}},
        {{0, 1, 2}, 1, 1, {0, 1, 2}}, {{0, 1, 2}, -1, 2, {0, 1, 2}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(grid::moveInOrder(r.order, r.from, r.to), r.want) << r.from << "→" << r.to;
}

TEST(EditableGridOrder, NextOffsetMirrorsTheCellPlacement) {
    // Two 100-wide columns filled to 50 and 0 in a 200-wide grid.
    const std::vector<OutlineSegment> outline{{100, 50}, {200, 0}};
    // A segment holds its right edge and its filled height. The 100 wide item fits over the empty
    // right column alone.
    EXPECT_EQ(grid::nextOffset(outline, 100, 200), QPointF(100, 0));
    // The full width rests on both columns, so the taller one decides.
    EXPECT_EQ(grid::nextOffset(outline, 200, 200), QPointF(0, 50));
    // Sub-pixel differences count as level.
    EXPECT_EQ(grid::nextOffset({{100, 50.4}, {200, 50}}, 200, 200), QPointF(0, 50.4));
    // Wider than the grid: nowhere.
    EXPECT_TRUE(std::isinf(grid::nextOffset({{200, 0}}, 300, 200).y()));
}

TEST(EditableGridOrder, PreviewPlacesFollowTheOrder) {
    // Three 100 × 100 items with gaps of 10 in a 320 × 100 grid.
    const std::vector<QSizeF> sizes(3, QSizeF(100, 100));
    // Three items and two gaps fill the 320 exactly, so all stay in one row.
    EXPECT_EQ(grid::previewPlaces(sizes, QSizeF(320, 100), 10, 10),
              (std::vector<QPointF>{{0, 0}, {110, 0}, {220, 0}}));
    // A wide item first, then two that share the next row.
    EXPECT_EQ(
        grid::previewPlaces({QSizeF(210, 100), QSizeF(100, 100), QSizeF(100, 100)}, QSizeF(210, 210), 10, 10),
        (std::vector<QPointF>{{0, 0}, {0, 110}, {110, 110}}));
    // A tall item on the left leaves the right column to the others.
    EXPECT_EQ(
        grid::previewPlaces({QSizeF(100, 210), QSizeF(100, 100), QSizeF(100, 100)}, QSizeF(210, 210), 10, 10),
        (std::vector<QPointF>{{0, 0}, {110, 0}, {110, 110}}));
}

// Three items in one row, measured and ready to drag. The spacing must match the measured
// rectangles, because the previewed places are computed with it and compared with them.
struct Fixture {
    EditableGridState state;
    // Declared after the state it watches, so it is built after it and destroyed before it.
    QSignalSpy saves{&state, &EditableGridState::saved};

    Fixture() {
        state.setProperty("mainAxisSpacing", 10);
        state.setProperty("crossAxisSpacing", 10);
        state.setInitialItems({"A", "B", "C"});
        state.measure({QRectF(0, 0, 100, 100), QRectF(110, 0, 100, 100), QRectF(220, 0, 100, 100)},
                      QSizeF(320, 100));
    }
    // The order as it will be once running movements are done; the next method gives the committed
    // one. The detour through QVariant turns the list into strings that compare easily.
    QStringList snapshot() const { return QVariant(state.snapshot()).toStringList(); }
    QStringList items() const { return QVariant(state.items()).toStringList(); }
};

TEST(EditableGridState, DraggingTheFirstOverTheThirdCommitsTwoThreeOne) {
    Fixture f;
    f.state.dragStarted(0);
    // Reorders at once, without the hover delay that dragMoved goes through.
    f.state.handleWill(2);
    EXPECT_EQ(f.state.order(), (std::vector<int>{1, 2, 0}));
    // Translations are listed by item and are relative to the measured places: A goes from 0 to
    // 220, B from 110 to 0.
    EXPECT_EQ(f.state.translations()[0].toPointF(), QPointF(220, 0));
    EXPECT_EQ(f.state.translations()[1].toPointF(), QPointF(-110, 0));
    // The drop point is not the final place. The item glides from there to its slot at (220, 0),
    // and the commit waits for that.
    f.state.dragEnded(QPointF(200, 30));
    EXPECT_TRUE(f.state.settling());
    EXPECT_EQ(f.state.settleTo(), QPointF(220, 0));
    EXPECT_EQ(f.snapshot(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(f.items(), (QStringList{"A", "B", "C"}));
    ASSERT_TRUE(test::waitFor([&] { return f.saves.count() == 1; }));
    EXPECT_FALSE(f.state.settling());
    EXPECT_EQ(f.items(), (QStringList{"B", "C", "A"}));
    // The commit has put the items themselves into the new order, so the indexes start again from
    // 0, 1, 2. Fresh measurements are given below before the next drag for the same reason.
    EXPECT_EQ(f.state.order(), (std::vector<int>{0, 1, 2}));
    // Dragging back over the item that now holds the first place restores the first order.
    f.state.measure({QRectF(0, 0, 100, 100), QRectF(110, 0, 100, 100), QRectF(220, 0, 100, 100)},
                    QSizeF(320, 100));
    f.state.dragStarted(2);
    f.state.handleWill(0);
    f.state.dragEnded(QPointF(0, 0));
    ASSERT_TRUE(test::waitFor([&] { return f.saves.count() == 2; }));
    EXPECT_EQ(f.items(), (QStringList{"A", "B", "C"}));
}

TEST(EditableGridState, HoverReordersOnlyTowardsTheLastItemEntered) {
    Fixture f;
    // Short enough for a quick test. The two moves below run without returning to the event loop,
    // so no timer can fire between them.
    f.state.setProperty("hoverDelayMs", 60);
    f.state.dragStarted(0);
    f.state.dragMoved(QPointF(150, 50));  // B
    f.state.dragMoved(QPointF(250, 50));  // C
    EXPECT_EQ(f.state.order(), (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(test::waitFor([&] { return f.state.dragPosition() == 2; }));
    EXPECT_EQ(f.state.order(), (std::vector<int>{1, 2, 0}));
}

TEST(EditableGridState, DropWithoutMovingStillSaves) {
    Fixture f;
    f.state.dragStarted(1);
    // The point lies outside every item, and the order is still the initial one.
    f.state.dragEnded(QPointF(500, 500));
    ASSERT_TRUE(test::waitFor([&] { return f.saves.count() == 1; }));
    EXPECT_EQ(f.items(), (QStringList{"A", "B", "C"}));
}

TEST(EditableGridState, DeletionShowsInTheSnapshotAtOnceAndCommitsAfterTheGlide) {
    Fixture f;
    f.state.remove(1);
    EXPECT_EQ(f.snapshot(), (QStringList{"A", "C"}));
    EXPECT_EQ(f.items(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(f.saves.count(), 0);
    ASSERT_TRUE(test::waitFor([&] { return f.saves.count() == 1; }));
    EXPECT_EQ(f.items(), (QStringList{"A", "C"}));
    EXPECT_EQ(f.snapshot(), (QStringList{"A", "C"}));
}

TEST(EditableGridState, OverlappingDeletionsBothHold) {
    Fixture f;
    f.state.remove(0);
    // Indexes refer to the uncommitted list, so C is still 2 after A was removed. The first save
    // must already lack both.
    f.state.remove(2);
    EXPECT_EQ(f.snapshot(), (QStringList{"B"}));
    ASSERT_TRUE(test::waitFor([&] { return f.saves.count() == 1; }));
    EXPECT_EQ(f.items(), (QStringList{"B"}));
}

TEST(EditableGridState, AddAppendsAndSavesOnceAndLaterAssignmentsAreIgnored) {
    Fixture f;
    f.state.handleAdd("D");
    // Adding has no movement to wait for, so the save is there without running the event loop. The
    // same holds for moveBy below.
    EXPECT_EQ(f.saves.count(), 1);
    EXPECT_EQ(f.items(), (QStringList{"A", "B", "C", "D"}));
    // Only the first assignment counts; a later one must not overwrite what the user has edited.
    f.state.setInitialItems({"X"});
    EXPECT_EQ(f.state.length(), 4);
    f.state.moveBy(3, -1);
    EXPECT_EQ(f.items(), (QStringList{"A", "B", "D", "C"}));
    EXPECT_EQ(f.saves.count(), 2);
}

TEST(EditableGridState, DisposalDuringTheSpringCommitsNothing) {
    auto f = std::make_unique<Fixture>();
    f->state.dragStarted(0);
    f->state.handleWill(2);
    f->state.dragEnded(QPointF(0, 0));
    // Called while the spring is running, with the object kept alive so that its list and the spy
    // can still be read.
    f->state.dispose();
    test::drainPostedEvents();
    QTimer probe;
    probe.setSingleShot(true);
    // Waits longer than the spring would take, so that a commit left pending would have shown up.
    probe.start(f->state.settleMs() + 100);
    ASSERT_TRUE(test::waitFor([&] { return !probe.isActive(); }));
    EXPECT_EQ(f->saves.count(), 0);
    EXPECT_EQ(f->items(), (QStringList{"A", "B", "C"}));
}

}  // namespace
}  // namespace brisel
