/*
 * Checks the two building blocks of the empty-state pictures: swapping the fixed colour codes in
 * the bundled SVGs for those of a scheme, and building the rounded star outline. The first works
 * on the SVG's text and then has Qt parse the result; the second measures the path's bounding box.
 */
#include "app/widgets/empty_state.h"

#include "app/theme/view_utils.h"
#include "app/widgets/texts.h"

#include <QFile>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <numbers>

namespace brisel {
namespace {

TEST(EmptyState, EveryPictureUsesTheCodesAndDrawsRecoloured) {
    const auto scheme = color::generateColorScheme(0xFF795548u, Brightness::light, SchemeVariant::content);
    for (const char* name : {"log", "proxy", "data", "profile", "script", "rule", "connection"}) {
        QFile file(QStringLiteral(":/qt/qml/Brisel/Widgets/images/empty/%1.svg").arg(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QString svg = QString::fromUtf8(file.readAll());
        // Without this, a picture that never held the code would pass the checks for its absence
        // below.
        EXPECT_TRUE(svg.contains(QStringLiteral("#6750A4"))) << name;
        const QString out = recolorEmptyStateSvg(svg, scheme);
        for (const char* code : {"#E8DEF8", "#6750A4", "#FDF7FF", "#C4C7C5"}) {
            EXPECT_FALSE(out.contains(QLatin1String(code))) << name << code;
        }
        EXPECT_TRUE(out.contains(QLatin1Char('#') + colorToHex(scheme.primary))) << name;
        // The replacement is done on plain text, so the result is parsed again to show that it is
        // still an SVG.
        QSvgRenderer renderer(out.toUtf8());
        EXPECT_TRUE(renderer.isValid()) << name;
    }
}

TEST(EmptyState, StarOutlineFillsItsBoxAsSquashed) {
    const QRectF box(0, 0, 200, 100);
    struct Row {
        StarShape shape;
        double width;  // the width the star spans before its rotation
    };
    // A regular star fits the shorter side; a squashed one stretches.
    const Row rows[] = {
        {{4, 0.1, 0, 0, std::numbers::pi / 4, 0.0}, 100},
        {{4, 0.1, 0, 0, std::numbers::pi / 4, 1.0}, 200},
    };
    for (const Row& r : rows) {
        // With a factor of about 0.707, a width of 100 gives 70.7 and one of 200 gives 141.4.
        const QPainterPath path = roundedStarPath(r.shape, box);
        // Tips at 45 degrees span the width times cos(45 degrees).
        EXPECT_NEAR(path.boundingRect().width(), r.width * std::cos(std::numbers::pi / 4), 2);
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(path.boundingRect()));
    }
    // Rounder tips make a smaller outline than sharp ones.
    const QRectF sharp = roundedStarPath({5, 0.5, 0, 0, 0, 0}, box).boundingRect();
    const QRectF round = roundedStarPath({5, 0.5, 1, 0, 0, 0}, box).boundingRect();
    // Only the third value differs between the two stars.
    EXPECT_LT(round.height(), sharp.height());
}

}  // namespace
}  // namespace brisel
