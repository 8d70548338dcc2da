#include "app/theme/motion.h"

#include "app/theme/icons.h"

#include <QList>
#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>

namespace brisel {
namespace {

TEST(Motion, NamedCurvesAreCubicBeziers) {
    struct Row {
        const char* name;
        double x1, y1, x2, y2;
    };
    const Row rows[] = {
        {"standardDecelerate", 0, 0, 0, 1},
        {"decelerate", 0, 0, 0.2, 1},
        {"standard", 0.4, 0, 0.2, 1},
        {"easeOutBack", 0.175, 0.885, 0.32, 1.275},
    };
    for (const Row& r : rows) {
        const auto c = curveControls(QString::fromLatin1(r.name));
        ASSERT_TRUE(c) << r.name;
        EXPECT_DOUBLE_EQ(c->x1, r.x1);
        EXPECT_DOUBLE_EQ(c->y2, r.y2);
        const QEasingCurve curve = namedCurve(QString::fromLatin1(r.name));
        EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-6) << r.name;
        EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-6) << r.name;
    }
    EXPECT_FALSE(curveControls(QStringLiteral("bouncy")));
    // The back curve overshoots before it settles.
    const QEasingCurve back = namedCurve(QStringLiteral("easeOutBack"));
    double peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, back.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.0);
}

TEST(Motion, SpringStartsAtZeroAndSettlesAtOne) {
    struct Row {
        double mass, stiffness, damping;
        bool overshoots;
    };
    // Under-, critically and over-damped.
    const Row rows[] = {{1, 500, 10, true}, {1, 100, 20, false}, {1, 100, 60, false}};
    for (const Row& r : rows) {
        const SpringSolver s(r.mass, r.stiffness, r.damping);
        EXPECT_NEAR(s.position(0), 0, 1e-9);
        EXPECT_NEAR(s.velocity(0), 0, 1e-9);
        const double settle = s.settleTime();
        EXPECT_GT(settle, 0);
        EXPECT_LT(settle, 10);
        EXPECT_NEAR(s.position(settle), 1, 1e-3);
        double peak = 0;
        for (int i = 0; i <= 1000; ++i) peak = std::max(peak, s.position(settle * i / 1000));
        EXPECT_EQ(peak > 1.0005, r.overshoots) << r.damping;
        // The velocity is the derivative of the position.
        const double t = settle / 3;
        EXPECT_NEAR(s.velocity(t), (s.position(t + 1e-6) - s.position(t - 1e-6)) / 2e-6, 1e-3);
        // The easing curve follows the motion.
        const QEasingCurve curve = s.toEasingCurve();
        for (double u : {0.1, 0.3, 0.6}) EXPECT_NEAR(curve.valueForProgress(u), s.position(u * settle), 0.02);
    }
}

// Qt 6.4's spline easing keeps at most ten segments; more corrupt its heap.
// The spring's spline stays within that, keeps x rising, ends at (1, 1), and
// still follows the motion: the tab bar's thumb (critically damped), the
// grid's drop (overshooting), a lively and a sluggish spring.
TEST(Motion, SpringEasingIsAValidShortSplineThatFollowsTheMotion) {
    struct Row {
        double mass, stiffness, damping, tolerance;
    };
    const Row rows[] = {{1, 503.551, 44.8799, 0.002},
                        {1, 180, 18, 0.002},
                        {1, 500, 30, 0.002},
                        {1, 100, 60, 0.005},
                        {1, 500, 10, 0.03}};
    for (const Row& r : rows) {
        const SpringSolver s(r.mass, r.stiffness, r.damping);
        for (int asked : {1, 3, 10, 48}) {
            const QEasingCurve curve = s.toEasingCurve(asked);
            const QList<QPointF> points = curve.toCubicSpline();
            ASSERT_EQ(points.size() % 3, 0);
            EXPECT_EQ(points.size() / 3, std::min(asked, SpringSolver::kMaxSplineSegments));
            EXPECT_EQ(points.back(), QPointF(1, 1));
            double x = 0;
            for (const QPointF& p : points) {
                EXPECT_GE(p.x(), x) << r.damping;
                x = p.x();
            }
        }
        const QEasingCurve curve = s.toEasingCurve();
        const double settle = s.settleTime();
        double worst = 0;
        for (int i = 0; i <= 1000; ++i) {
            const double u = i / 1000.0;
            worst = std::max(worst, std::abs(curve.valueForProgress(u) - s.position(u * settle)));
        }
        EXPECT_LT(worst, r.tolerance) << r.stiffness << "/" << r.damping;
        // Copies evaluate the same (animations hold copies).
        const QEasingCurve copy = curve;
        EXPECT_DOUBLE_EQ(copy.valueForProgress(0.37), curve.valueForProgress(0.37));
    }
    // The grid's drop spring overshoots a little and ends in its slot.
    SpringCurve drop;
    drop.setMass(1);
    drop.setStiffness(180);
    drop.setDamping(18);
    double highest = 0;
    for (int i = 0; i <= 100; ++i) highest = std::max(highest, drop.easing().valueForProgress(i / 100.0));
    EXPECT_GT(highest, 1.0);
    EXPECT_LT(highest, 1.1);
    EXPECT_DOUBLE_EQ(drop.easing().valueForProgress(1), 1.0);
}

TEST(Icons, TableGivesGlyphsAndAPlaceholderForUnknownNames) {
    const Icons icons;
    EXPECT_EQ(icons.glyph(QStringLiteral("search")), QString(QChar(0xe8b6)));
    EXPECT_EQ(icons.glyph(QStringLiteral("close")), QString(QChar(0xe5cd)));
    EXPECT_EQ(icons.glyph(QStringLiteral("arrow_back")), QString(QChar(0xe5c4)));
    EXPECT_EQ(icons.glyph(QStringLiteral("no_such_icon")), icons.placeholder());
}

}  // namespace
}  // namespace brisel
