/*
 * Checks how children that span several columns are packed into a grid, first as plain arithmetic
 * and then through the live item. placeCells turns a width, a column count, gaps and one request
 * per child into rectangles and a total height, with findOrigin giving the place for a child and
 * clampLimits repairing unusable limits. The last test drives CellGrid and GridItem through their
 * setters and reads layoutCount to see when a layout really ran.
 */
#include "app/widgets/grid/cell_layout.h"

#include "app/widgets/grid/cell_grid.h"

#include <QQuickItem>
#include <QtQml/qqml.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace brisel::grid {
namespace {

// The height is a number of square cells, including the gaps between them. With a cell 100 wide
// and gaps of 10, two cells are 210 tall.
CellRequest cells(int span, int mainCells) { return {span, mainCells, 0}; }
// Leaving the cell count empty makes the given pixel height count instead, whatever the column
// width is.
CellRequest natural(int span, double height) { return {span, std::nullopt, height}; }

TEST(CellLayout, Placement) {
    struct Row {
        const char* name;
        double width;
        int columns;
        double spacing;
        std::vector<CellRequest> requests;
        std::vector<QRectF> rects;
        double height;
    };
    // In the worked example a column is (430 − 3 × 10) / 4 = 100 wide, so a span of 2 is 2 × 100 +
    // 10 = 210. The third child starts at 100 + 10 = 110 and is 210 tall, which gives 320: no gap
    // is added below the last child.
    const Row rows[] = {
        {"worked example",
         430,
         4,
         10,
         {cells(2, 1), cells(2, 1), cells(1, 2)},
         {{0, 0, 210, 100}, {220, 0, 210, 100}, {0, 110, 100, 210}},
         320},
        {"span wider than the grid", 430, 4, 10, {cells(9, 1)}, {{0, 0, 430, 100}}, 100},
        {"natural heights raise their columns by height and gap",
         400,
         2,
         14,
         {natural(1, 95), natural(1, 40), natural(1, 20)},
         {{0, 0, 193, 95}, {207, 0, 193, 40}, {207, 54, 193, 20}},
         95},
        {"no children", 300, 3, 10, {}, {}, 0},
        {"child that does not fit a gap goes to the lowest level where its span fits",
         330,
         3,
         0,
         {cells(1, 2), cells(1, 1), cells(1, 2), cells(2, 1)},
         {{0, 0, 110, 220}, {110, 0, 110, 110}, {220, 0, 110, 220}, {0, 220, 220, 110}},
         330},
        {"left-most among equal heights",
         300,
         3,
         0,
         {cells(1, 1), cells(1, 1)},
         {{0, 0, 100, 100}, {100, 0, 100, 100}},
         100},
    };
    for (const Row& r : rows) {
        // Both gaps get the same number, so these rows cannot tell a mix-up of the two axes.
        const CellLayout l = placeCells(r.width, r.columns, r.spacing, r.spacing, r.requests);
        // Stops the test here on a wrong count, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(l.rects.size(), r.rects.size()) << r.name;
        for (std::size_t i = 0; i < l.rects.size(); ++i) {
            EXPECT_NEAR(l.rects[i].x(), r.rects[i].x(), 1e-9) << r.name << " #" << i;
            EXPECT_NEAR(l.rects[i].y(), r.rects[i].y(), 1e-9) << r.name << " #" << i;
            EXPECT_NEAR(l.rects[i].width(), r.rects[i].width(), 1e-9) << r.name << " #" << i;
            EXPECT_NEAR(l.rects[i].height(), r.rects[i].height(), 1e-9) << r.name << " #" << i;
        }
        EXPECT_NEAR(l.height, r.height, 1e-9) << r.name;
    }
}

TEST(CellLayout, LevelTolerance) {
    // Columns of 300.0 and 300.4 count as level: a two-column child sits at 300.0.
    EXPECT_EQ(findOrigin({300.0, 300.4}, 2), std::make_pair(0, 300.0));
    // The offset is that of the left column of the span, even where its neighbour is a fraction of
    // a pixel lower or higher.
    EXPECT_EQ(findOrigin({300.4, 300.0}, 2), std::make_pair(0, 300.4));
    // 1.5 px is a real step.
    EXPECT_EQ(findOrigin({301.5, 300.0}, 1), std::make_pair(1, 300.0));
    EXPECT_EQ(findOrigin({300.0, 300.9}, 1), std::make_pair(0, 300.0));
    // A lower gap between two taller columns that is too narrow is passed over.
    EXPECT_EQ(findOrigin({200, 100, 200, 150}, 2), std::make_pair(0, 200.0));
    // Here the low gap is two columns wide, so the child drops into it instead of resting at 200.
    EXPECT_EQ(findOrigin({200, 100, 100, 150}, 2), std::make_pair(1, 100.0));
}

TEST(CellLayout, OutOfRangeLimitsClamp) {
    const GridLimits unbounded = clampLimits(3, INFINITY);
    EXPECT_TRUE(unbounded.clamped);
    EXPECT_EQ(unbounded.width, 0);
    const GridLimits none = clampLimits(0, 100);
    EXPECT_TRUE(none.clamped);
    EXPECT_EQ(none.columns, 1);
    EXPECT_FALSE(clampLimits(2, 100).clamped);
    // Gaps wider than the cells: widths never go below 0.
    const CellLayout narrow = placeCells(10, 4, 20, 20, {cells(1, 1)});
    // The three gaps alone take 60 of the 10 pixels, so a column would be (10 − 60) / 4 = −12.5
    // wide without the clamp.
    EXPECT_EQ(narrow.rects[0].width(), 0);
    EXPECT_EQ(narrow.rects[0].height(), 0);
    // Zero columns are laid out as one and the span of 3 is cut to it, which leaves a single 100 ×
    // 100 cell.
    const CellLayout zero = placeCells(100, 0, 0, 0, {cells(3, 1)});
    EXPECT_EQ(zero.rects[0], QRectF(0, 0, 100, 100));
}

TEST(CellGridItem, RelaysOutOnlyOnRealChange) {
    CellGrid grid;
    // Counts made in C++ before the child joins the grid.
    auto* a = new QQuickItem(&grid);
    auto* cellsA = new GridItem(a);
    a->setParentItem(&grid);
    auto* b = new QQuickItem(&grid);
    auto* cellsB = new GridItem(b);
    b->setParentItem(&grid);
    cellsA->setCrossAxisCellCount(2);
    cellsA->setMainAxisCellCount(1);
    cellsB->setMainAxisCellCount(2);
    grid.setCrossAxisCount(4);
    grid.setMainAxisSpacing(10);
    grid.setCrossAxisSpacing(10);
    grid.setWidth(430);
    // Runs the pending layout at once instead of waiting for a frame. All the setters above
    // together cost one layout.
    grid.layoutNow();
    EXPECT_EQ(grid.layoutCount(), 1);
    EXPECT_EQ(a->position(), QPointF(0, 0));
    EXPECT_EQ(a->size(), QSizeF(210, 100));
    EXPECT_EQ(b->position(), QPointF(220, 0));
    // The grid is as tall as its tallest column: b covers two cells of 100 and one gap, while a
    // ends at 100.
    EXPECT_EQ(grid.implicitHeight(), 210);

    // The same values again: nothing to do.
    grid.setCrossAxisCount(4);
    grid.setMainAxisSpacing(10);
    cellsA->setCrossAxisCellCount(2);
    grid.setWidth(430);
    grid.layoutNow();
    EXPECT_EQ(grid.layoutCount(), 1);

    // Each change is applied on top of the ones before, so the count is read anew in every round
    // and must grow by exactly one.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { grid.setMainAxisSpacing(12); }, [&] { grid.setCrossAxisSpacing(12); },
             [&] { grid.setCrossAxisCount(3); }, [&] { cellsB->setCrossAxisCellCount(2); }}) {
        const int before = grid.layoutCount();
        SCOPED_TRACE(before);
        change();
        grid.layoutNow();
        EXPECT_EQ(grid.layoutCount(), before + 1);
    }
}

}  // namespace
}  // namespace brisel::grid
