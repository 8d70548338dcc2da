/*
 * Checks the loading indicator: the size of its shape, the endless walk through seven shapes and
 * the blending between two of them. LoadingMorph has no clock here; advance feeds it milliseconds,
 * which makes every step repeatable.
 */
#include "app/widgets/loading/loading_morph.h"

#include <QSizeF>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisel {
namespace {

TEST(Loading, SideClampsToTheSpace) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double w, h, side;
    };
    // The side is the smallest of width, height and 48, so an unbounded space gives 48.
    const Row rows[] = {{30, 30, 30}, {inf, inf, 48}, {100, 20, 20}, {20, inf, 20}, {48, 48, 48}, {0, 10, 0}};
    LoadingShape shape;
    for (const Row& r : rows) {
        shape.setSize(QSizeF(r.w, r.h));
        EXPECT_EQ(shape.side(), r.side) << r.w << "x" << r.h;
    }
}

TEST(Loading, StepsThroughTheSevenShapesInOrderAndWraps) {
    LoadingMorph morph;
    EXPECT_GE(morph.stepMs(), 650);
    EXPECT_EQ(morph.index(), 0);
    EXPECT_EQ(morph.baseRotation(), 90);
    EXPECT_EQ(morph.shape(), loadingShapes()[0]);
    // Never faster than the minimum step, even in small ticks.
    for (int ms = 0; ms < 649; ms += 16) morph.advance(16);
    EXPECT_EQ(morph.index(), 0);
    std::vector<int> seen;
    LoadingMorph m2;
    // The index is noted before each step, so the eighth entry shows the wrap to 0. The step count
    // does not wrap.
    for (int i = 0; i < 8; ++i) {
        seen.push_back(m2.index());
        m2.advance(m2.stepMs());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(m2.steps(), 8);
}

TEST(Loading, SpringOvershootIsNotShownAndTheTurnHasNoJump) {
    LoadingMorph morph;
    double highest = 0;
    double lastRotation = morph.rotation();
    double biggestJump = 0;
    for (int i = 0; i < 3000; ++i) {
        morph.advance(1);
        highest = std::max(highest, morph.morphValue());
        EXPECT_LE(morph.progress(), 1.0);
        const double r = morph.rotation();
        // Adding 720 keeps the remainder positive, and the smaller of d and 360 − d is the real
        // turn: from 359 to 1 it is 2, not 358.
        double d = std::fmod(r - lastRotation + 720, 360);
        biggestJump = std::max(biggestJump, std::min(d, 360 - d));
        lastRotation = r;
    }
    EXPECT_GT(highest, 1.0);  // under-damped
    EXPECT_LT(biggestJump, 3.0);
    // The seventh step morphs the tall oval back into the burst.
    LoadingMorph last;
    for (int i = 0; i < 6; ++i) last.advance(last.stepMs());
    EXPECT_EQ(last.index(), 6);
    // One millisecond before the step ends the spring has settled on the next shape while the
    // index is still 6.
    last.advance(last.stepMs() - 1);
    EXPECT_NEAR(last.shape().points, loadingShapes()[0].points, 1e-6);
}

TEST(Loading, ShapesInterpolateFieldByField) {
    const auto& s = loadingShapes();
    const MorphShape mid = lerpShape(s[2], s[3], 0.5);
    EXPECT_DOUBLE_EQ(mid.points, 3.5);
    EXPECT_DOUBLE_EQ(mid.scaleY, 0.76);
    EXPECT_DOUBLE_EQ(mid.squash, 0.5);
    // The ends must be exact, since they are compared without a tolerance.
    EXPECT_EQ(lerpShape(s[4], s[5], 0), s[4]);
    EXPECT_EQ(lerpShape(s[4], s[5], 1), s[5]);
}

}  // namespace
}  // namespace brisel
