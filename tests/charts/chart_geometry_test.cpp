/*
 * Checks the geometry of the line chart and the donut chart, and the items that draw and animate
 * them. A line series goes through normalisePoints into a 0 to 1 range, through placePoints into
 * pixels, and then through linePath and fillPath. Donut values become weights, which donutGeometry
 * turns into arcs. Both items blend from an earlier list to a new one, and the tests pin down
 * where such a blend starts. No test waits for an animation: progress is passed in or read right
 * after a setter.
 */
#include "app/widgets/charts/chart_geometry.h"

#include "app/widgets/charts/chart_items.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace brisel::charts {
namespace {

using Points = std::vector<QPointF>;

// The ASSERT leaves only this helper, not the calling test, but it keeps the loop from reading
// past the shorter list. The label tells in the output which comparison failed.
void expectPoints(const Points& got, const Points& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << what << " #" << i;
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9) << what << " #" << i;
    }
}

TEST(LineChartGeometry, Normalisation) {
    struct Row {
        const char* name;
        Points in;
        Points out;
    };
    // Each axis is shifted by its minimum and divided by its own range, so x = 1 within 0 to 2
    // becomes 0.5. An axis without any range gives 0 for every point instead of a division by
    // zero, as in the flat, single-point and equal-x rows.
    const Row rows[] = {
        {"empty", {}, {}},
        {"one point", {{7, 3}}, {{0, 0}}},
        {"flat", {{0, 5}, {1, 5}, {2, 5}}, {{0, 0}, {0.5, 0}, {1, 0}}},
        {"worked", {{0, 0}, {1, 0}, {2, 5}}, {{0, 0}, {0.5, 0}, {1, 1}}},
        {"all x equal", {{3, 1}, {3, 2}}, {{0, 0}, {0, 1}}},
    };
    for (const Row& r : rows) expectPoints(normalisePoints(r.in), r.out, r.name);
}

TEST(LineChartGeometry, WorkedExamplePathIn200By100) {
    const Points placed = placePoints(normalisePoints({{0, 0}, {1, 0}, {2, 5}}), QSizeF(200, 100));
    // The line uses the upper 70 % of the box, with y pointing down: a normalised 0 lands at 70
    // and a 1 at 0.
    expectPoints(placed, {{0, 70}, {100, 70}, {200, 0}}, "placed");
    const QPainterPath line = linePath(placed);
    // QPainterPath stores a quadratic curve as a cubic made of three elements, so only a lower
    // bound is checked. The last element of a curve is its end point, which is why the second to
    // last element of the path can be compared below.
    ASSERT_GE(line.elementCount(), 3);
    EXPECT_EQ(QPointF(line.elementAt(0)), QPointF(0, 70));
    EXPECT_TRUE(line.elementAt(0).isMoveTo());
    const auto last = line.elementAt(line.elementCount() - 1);
    EXPECT_TRUE(last.isLineTo());
    EXPECT_EQ(QPointF(last), QPointF(200, 0));
    // The quadratic ends at the midpoint (150, 35) just before the last segment.
    EXPECT_EQ(QPointF(line.elementAt(line.elementCount() - 2)), QPointF(150, 35));
    // Two points: one straight segment.
    const QPainterPath two = linePath({{0, 70}, {200, 0}});
    // One element for the move to the start and one for the line.
    ASSERT_EQ(two.elementCount(), 2);
    EXPECT_TRUE(two.elementAt(1).isLineTo());
}

TEST(LineChartGeometry, OnePointFillIsATriangleBelowTheBox) {
    const QSizeF size(200, 100);
    const Points placed = placePoints(normalisePoints({{4, 4}}), size);
    expectPoints(placed, {{0, 70}}, "one");
    const QPainterPath fill = fillPath(linePath(placed), size);
    ASSERT_GE(fill.elementCount(), 3);
    // A single point gives a line path with nothing but a move, and the fill adds the two lower
    // corners. They lie 4 pixels below the 100 high box.
    EXPECT_EQ(QPointF(fill.elementAt(1)), QPointF(200, 104));
    EXPECT_EQ(QPointF(fill.elementAt(2)), QPointF(0, 104));
    // An empty line must stay empty: the corners are not added on their own.
    EXPECT_EQ(fillPath(linePath({}), size).elementCount(), 0);
}

TEST(LineChartGeometry, GrowingSeriesMovesOnlyTheOldPoints) {
    const Points old = normalisePoints({{0, 0}, {1, 1}, {2, 2}});
    const Points next = normalisePoints({{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}});
    // At progress 0 the three points that have a predecessor stand at its place, while the two
    // additional ones are already at their final places.
    const Points start = interpolatePoints(old, next, 0);
    expectPoints(Points(start.begin(), start.begin() + 3), old, "old places");
    expectPoints(Points(start.begin() + 3, start.end()), Points(next.begin() + 3, next.end()), "new places");
    expectPoints(interpolatePoints(old, next, 1), next, "end");
    // The result has the length of the target, so surplus old points vanish at once. The second
    // point goes from (0.25, 0.75) to (0.5, 0.5) and is at (0.375, 0.625) halfway.
    expectPoints(interpolatePoints(next, old, 0.5), {{0, 0.5}, {0.375, 0.625}, {0.75, 0.75}}, "shrinking");
}

TEST(LineChartItem, NewListRestartsTheTransitionAndEmptyFirstShowsAtOnce) {
    LineChart chart;
    chart.setDuration(300);
    chart.setPoints({});
    EXPECT_TRUE(chart.currentSeries().empty());
    chart.setPoints({QPointF(0, 0), QPointF(1, 1)});
    // Nothing to move from: the new series shows in full from the start.
    expectPoints(interpolatePoints(chart.previousSeries(), chart.currentSeries(), chart.progress()),
                 {{0, 0}, {1, 1}}, "after empty");
    // An equal list is not skipped: it starts a transition like any other.
    chart.setPoints({QPointF(0, 0), QPointF(1, 1)});
    EXPECT_EQ(chart.progress(), 0.0);
    chart.setDuration(0);
    // Points may also come as maps with x and y, the form a QML object literal takes. With a
    // duration of 0 the new series is at its end right away.
    chart.setPoints({QVariantMap{{"x", 0}, {"y", 1}}, QVariantMap{{"x", 1}, {"y", 0}}});
    EXPECT_EQ(chart.progress(), 1.0);
    expectPoints(chart.currentSeries(), {{0, 1}, {1, 0}}, "maps");
}

TEST(LineChartItem, PixelProbeFindsTheStrokeOnTheComputedLine) {
    LineChart chart;
    chart.setSize(QSizeF(200, 100));
    chart.setColor(QColor(200, 0, 0));
    // The chart had no series before, so this one is drawn in full although no time passes before
    // the paint.
    chart.setPoints({QPointF(0, 0), QPointF(1, 0), QPointF(2, 5)});
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Painting straight into an image needs neither a window nor a scene graph.
    chart.paint(&painter);
    painter.end();
    // The end of the line at (200, 0) and its start near (2, 70) carry the stroke.
    const QPainterPath line = linePath(placePoints(chart.currentSeries(), QSizeF(200, 100)));
    // Somewhere within a pixel of each point of the line the stroke colour shows.
    for (double t : {0.05, 0.3, 0.6, 0.9}) {
        const QPoint p = line.pointAtPercent(t).toPoint();
        bool found = false;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                // The clamp keeps the 3 × 3 neighbourhood inside the image where the line runs
                // along its border.
                const QColor c =
                    image.pixelColor(std::clamp(p.x() + dx, 0, 199), std::clamp(p.y() + dy, 0, 99));
                // The limits lie near the pure colour (200, 0, 0) but leave room for antialiasing.
                found = found || (c.red() > 180 && c.green() < 40 && c.blue() < 40);
            }
        }
        EXPECT_TRUE(found) << t;
    }
    // Above the line stays the background; below it is the tinted fill.
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::white));
    // At x = 20 the line is near y = 70, so y = 95 is well inside the fill. A green part above 100
    // shows that the white ground still comes through the red.
    const QColor fill = image.pixelColor(20, 95);
    EXPECT_GT(fill.red(), fill.green());
    EXPECT_GT(fill.green(), 100);
}

TEST(DonutGeometry, WeightsAndTheLogScale) {
    // The weight is the value plus one, so an entry of value 0 keeps a visible arc.
    EXPECT_EQ(donutWeight(0), 1.0);
    // The expected values follow log10(v) + 1, cut off at 0: for 0.05 this would be about −0.3.
    // The inverse maps 0 back to 0, not to 0.1.
    EXPECT_EQ(logTransform(0.05), 0.0);
    EXPECT_NEAR(logTransform(100), 3.0, 1e-12);
    EXPECT_EQ(expTransform(0), 0.0);
    EXPECT_NEAR(expTransform(3), 100.0, 1e-9);
    const auto half = interpolateWeights({1}, {10001}, 0.5);
    ASSERT_EQ(half.size(), 1u);
    // The blend is linear on the log scale: 1 maps to 1 and 10001 to about 5, the middle is 3, and
    // that is 100. A plain average would be 5001.
    EXPECT_NEAR(half[0], 100.0, 0.01);
    const auto start = interpolateWeights({1, 2}, {4, 2}, 0);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_NEAR(start[0], 1, 1e-9);
    EXPECT_NEAR(start[1], 2, 1e-9);
    // Lists of different lengths cannot be paired, so the target is taken as it is at any
    // progress.
    EXPECT_EQ(interpolateWeights({1, 2}, {4, 2, 3}, 0.2), (std::vector<double>{4, 2, 3}));
    EXPECT_TRUE(interpolateWeights({1}, {}, 0.5).empty());
}

TEST(DonutGeometry, Arcs) {
    const double pi = std::numbers::pi;
    // 100 × 60 at text scale 1: ring diameter 50, gap 2 asin(0.2) × 1.2.
    const DonutGeometry g = donutGeometry({4, 2}, QSizeF(100, 60), 1.0);
    // The ring fits the shorter side: 60 less a stroke of 10. The 0.2 in the gap is that stroke
    // over this diameter.
    EXPECT_NEAR(g.diameter, 50, 1e-9);
    EXPECT_NEAR(g.stroke, 10, 1e-9);
    EXPECT_NEAR(g.gap, 2 * std::asin(0.2) * 1.2, 1e-12);
    EXPECT_NEAR(g.gap, 0.483, 0.001);
    ASSERT_EQ(g.arcs.size(), 2u);
    EXPECT_NEAR(g.arcs[0].sweep / g.arcs[1].sweep, 2.0, 1e-12);
    // The circle begins at the top, and half a gap comes before the first arc so that the gap is
    // centred there.
    EXPECT_NEAR(g.arcs[0].start, -pi / 2 + g.gap / 2, 1e-12);
    EXPECT_NEAR(g.arcs[1].start, g.arcs[0].start + g.arcs[0].sweep + g.gap, 1e-12);
    // There is one gap for each arc, and the weights share out only the rest of the circle.
    EXPECT_NEAR(g.arcs[0].sweep + g.arcs[1].sweep, 2 * pi - 2 * g.gap, 1e-12);

    struct Row {
        const char* name;
        std::vector<double> weights;
        std::size_t arcs;
    };
    // Weights that are not positive get no arc, and a sum of zero must not end in a division.
    const Row rows[] = {
        {"empty", {}, 0}, {"zero sum", {0, 0}, 0}, {"one", {5}, 1}, {"negative skipped", {3, -1}, 1}};
    for (const Row& r : rows)
        EXPECT_EQ(donutGeometry(r.weights, QSizeF(100, 100), 1).arcs.size(), r.arcs) << r.name;
    const DonutGeometry one = donutGeometry({1}, QSizeF(100, 100), 1);
    EXPECT_NEAR(one.arcs[0].sweep, 2 * pi - one.gap, 1e-12);
    const DonutGeometry halves = donutGeometry({donutWeight(0), donutWeight(0)}, QSizeF(100, 100), 1);
    EXPECT_NEAR(halves.arcs[0].sweep, halves.arcs[1].sweep, 1e-12);
    // A larger text scale thickens the ring and widens the gaps.
    const DonutGeometry big = donutGeometry({1, 1}, QSizeF(100, 60), 1.4);
    // The stroke grows by half of the extra text scale: 10 × (1 + 0.4 × 0.5) = 12.
    EXPECT_NEAR(big.stroke, 12, 1e-9);
    EXPECT_GT(big.gap, g.gap);
}

TEST(DonutItem, TransitionStartsFromTheListGivenBefore) {
    DonutChart chart;
    chart.setItems({QVariantMap{{"value", 0}, {"color", QColor(Qt::red)}}});
    EXPECT_EQ(chart.shownWeights(), (std::vector<double>{1}));
    chart.setItems({QVariantMap{{"value", 10000}, {"color", QColor(Qt::red)}}});
    EXPECT_NEAR(chart.shownWeights()[0], 1, 1e-9);
    chart.setItems({QVariantMap{{"value", 99}, {"color", QColor(Qt::red)}}});
    // The second transition was interrupted before it moved, yet the third starts from its target
    // 10001 and not from the weight 1 still on show.
    EXPECT_NEAR(chart.shownWeights()[0], 10001, 1e-6);
    // Another length shows at once.
    chart.setItems({QVariantMap{{"value", 1}, {"color", QColor(Qt::red)}},
                    QVariantMap{{"value", 2}, {"color", QColor(Qt::blue)}}});
    EXPECT_EQ(chart.shownWeights(), (std::vector<double>{2, 3}));
}

TEST(ChartSize, UnboundedSizesAreDrawnAsEmpty) {
    // Each side is handled by itself: an infinite or negative one becomes 0 and the other is kept.
    EXPECT_EQ(drawableSize(QSizeF(INFINITY, 50), "test"), QSizeF(0, 50));
    EXPECT_EQ(drawableSize(QSizeF(20, -1), "test"), QSizeF(20, 0));
    EXPECT_TRUE(donutGeometry({1, 2}, QSizeF(0, 0), 1).arcs.empty());
}

}  // namespace
}  // namespace brisel::charts
