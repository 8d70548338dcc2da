#include "app/theme/motion.h"

#include "app/theme/icons.h"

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

TEST(Icons, TableGivesGlyphsAndAPlaceholderForUnknownNames) {
    EXPECT_EQ(iconGlyph(u"search"), QString(QChar(0xe8b6)));
    EXPECT_EQ(iconGlyph(u"close"), QString(QChar(0xe5cd)));
    EXPECT_TRUE(hasIcon(u"arrow_back"));
    EXPECT_FALSE(hasIcon(u"no_such_icon"));
    EXPECT_EQ(iconGlyph(u"no_such_icon"), Icons().placeholder());
    const QStringList names = iconNames();
    EXPECT_EQ(names.size(), static_cast<qsizetype>(QSet<QString>(names.begin(), names.end()).size()));
}

}  // namespace
}  // namespace brisel
