/*
 * Checks the theme helpers that views rely on: page width, font fitting, cached text heights,
 * colour changes, text styles, input filters and scroll release plans. Expected values are either
 * literals worked out by hand or the result of a lower-level helper, so a composed function is
 * held to its parts. Font tests compare sizes measured in the same run instead of fixed pixel
 * widths, which keeps them independent of the installed face. The tests share only the two
 * constant schemes below and can run in any order.
 */
#include "app/theme/view_utils.h"

#include <QFontMetricsF>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace brisel {
namespace {

// Both schemes come from one seed colour and variant, so they differ by brightness alone.
const color::ColorScheme kLight =
    color::generateColorScheme(0xFF03A9F4u, Brightness::light, SchemeVariant::tonalSpot);
const color::ColorScheme kDark =
    color::generateColorScheme(0xFF03A9F4u, Brightness::dark, SchemeVariant::tonalSpot);

TEST(ViewUtils, PageContentIsCappedInWideWindows) {
    // Negative and NaN widths give 0, and 840 against 841 pins the cap's edge: the first passes
    // through, the second is cut to 840.
    const std::vector<std::pair<double, double>> cases = {
        {0, 0}, {-5, 0}, {std::nan(""), 0}, {328, 328}, {840, 840}, {841, 840}, {1248, 840},
    };
    const ThemeHelpers theme;
    for (const auto& [available, width] : cases) {
        EXPECT_EQ(theme.contentWidth(available), width) << available;
    }
    EXPECT_EQ(theme.contentWidth(1280), kPageContentMaxWidth);
}

TEST(ViewUtils, NarrowTitlesWrapBetweenWordsAndShrinkOnlyForALongWord) {
    const ThemeHelpers theme;
    const QFont title = textStyleNamed(QStringLiteral("titleSmall")).font();
    // Unwrapped width of a text in a font; the fits below are derived from it, with 2 pixels of
    // slack where the text must fit.
    const auto widthOf = [](const QString& text, const QFont& font) {
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    const QString words = QStringLiteral("Использование трафика");
    const QString first = QStringLiteral("Использование");
    // Room for the whole title on one line, or for each word on a line of
    // its own: the style's own size.
    EXPECT_EQ(theme.fittedFont(words, title, widthOf(words, title) + 2, 2, 11).pixelSize(),
              title.pixelSize());
    // The first word is the longer of the two, so a line that holds it also holds the second, and
    // two lines suffice without shrinking.
    EXPECT_EQ(theme.fittedFont(words, title, widthOf(first, title) + 2, 2, 11).pixelSize(),
              title.pixelSize());
    // A word wider than the line: smaller, just enough for the word to fit.
    const double narrow = widthOf(first, title) * 0.85;
    const QFont shrunk = theme.fittedFont(words, title, narrow, 2, 9);
    EXPECT_LT(shrunk.pixelSize(), title.pixelSize());
    EXPECT_GE(shrunk.pixelSize(), 9);
    EXPECT_LE(widthOf(first, shrunk), narrow);
    // One pixel more must overflow the line, which proves the chosen size is the largest whole
    // pixel size that fits, not merely a small enough one.
    QFont oneLarger = shrunk;
    oneLarger.setPixelSize(shrunk.pixelSize() + 1);
    EXPECT_GT(widthOf(first, oneLarger), narrow);
    EXPECT_EQ(shrunk.family(), title.family());
    EXPECT_EQ(shrunk.weight(), title.weight());
    // Never below the floor: what still does not fit is left to the elision.
    EXPECT_EQ(theme.fittedFont(words, title, 20, 2, 11).pixelSize(), 11);
    // One line only: a title of two words shrinks instead of wrapping.
    EXPECT_LT(theme.fittedFont(words, title, widthOf(words, title) * 0.9, 1, 6).pixelSize(),
              title.pixelSize());
    // Nothing to fit: the font as given.
    EXPECT_EQ(theme.fittedFont(QString(), title, 10, 2, 11), title);
    // A width of 0 counts as nothing to fit and returns the font untouched, whereas the width of
    // 20 above shrinks to the floor of 11.
    EXPECT_EQ(theme.fittedFont(words, title, 0, 2, 11), title);
}

TEST(ViewUtils, HeightsMeasuredOncePerMeasure) {
    Measure measure = Measure::of(1.0);
    const double first = measure.bodyMediumHeight();
    EXPECT_GT(first, 0);
    EXPECT_EQ(measure.bodyMediumHeight(), first);
    // Two reads of one height count as a single measurement; the count grows only when a different
    // style is asked for.
    EXPECT_EQ(measure.measuredCount(), 1);
    measure.titleMediumHeight();
    EXPECT_EQ(measure.measuredCount(), 2);
    // A rebuild with another scale is a new Measure with new heights.
    Measure larger = Measure::of(1.4);
    EXPECT_GT(larger.bodyMediumHeight(), first);
    EXPECT_EQ(larger.measuredCount(), 1);
    EXPECT_LT(Measure::of(1.0).bodySmallHeight(), Measure::of(1.0).bodyLargeHeight());
}

TEST(ViewUtils, ThemeRebuildMakesNewHeights) {
    ThemeHelpers theme;
    QSignalSpy changed(&theme, &ThemeHelpers::themeChanged);
    theme.rebuild(kLight, 1.0);
    // Read before the second rebuild so that this height is already measured at scale 1.0; a stale
    // value kept across the rebuild would fail the comparison below.
    const double h = theme.bodyLargeHeight();
    theme.rebuild(kLight, 1.3);
    EXPECT_GT(theme.bodyLargeHeight(), h);
    EXPECT_EQ(changed.count(), 2);
    // With the flag on, the second argument is used but held within 0.8 to 1.4: 2.0 becomes 1.4
    // and 0.5 becomes 0.8. With it off, the third argument is taken instead.
    EXPECT_EQ(effectiveTextScale(true, 2.0, 1.0), 1.4);
    EXPECT_EQ(effectiveTextScale(true, 0.5, 1.0), 0.8);
    EXPECT_EQ(effectiveTextScale(false, 1.2, 1.1), 1.1);
}

TEST(ViewUtils, TextLayoutOverflowAndEllipsis) {
    const Measure measure = Measure::of(1.0);
    TextStyle oneLine = textStyleNamed("bodyMedium");
    oneLine.maxLines = 1;
    const QString longText =
        QStringLiteral("a rather long line of words that will not fit in a narrow column");
    EXPECT_FALSE(measure.computeText(QStringLiteral("ok"), oneLine, 80.0).overflow);
    const auto laid = measure.computeText(longText, oneLine, 80.0);
    EXPECT_TRUE(laid.overflow);
    EXPECT_TRUE(laid.text.endsWith(QStringLiteral("...")));
    EXPECT_LT(laid.text.size(), longText.size());
    // No width is given here, so the text is measured at its full length, wider than the 80 it was
    // cut to above, while its height stays that of one line.
    const QSizeF size = measure.computeTextSize(longText, oneLine);
    EXPECT_GT(size.width(), 80);
    EXPECT_NEAR(size.height(), measure.computeTextSize(QStringLiteral("X"), oneLine).height(), 0.01);
}

TEST(ViewUtils, Colours) {
    const QColor red(255, 0, 0);
    // Zero opacity must change alpha alone; the red channel stays 255 rather than collapsing to
    // transparent black.
    const QColor clear = ColorExtension::withOpacity(red, 0);
    EXPECT_EQ(clear.alpha(), 0);
    EXPECT_EQ(clear.red(), 255);
    EXPECT_EQ(clear.green(), 0);
    EXPECT_EQ(clear.blue(), 0);
    // Expected alpha is opacity times 255, for example 0.5 * 255 = 127.5, listed as 128. The
    // tolerance of 1 allows for either rounding direction.
    for (const auto& [alpha, expected] :
         {std::pair{0.1, 26}, std::pair{0.12, 31}, std::pair{0.15, 38}, std::pair{0.3, 77},
          std::pair{0.38, 97}, std::pair{0.5, 128}, std::pair{0.6, 153}, std::pair{0.8, 204}}) {
        EXPECT_NEAR(ColorExtension::withOpacity(red, alpha).alpha(), expected, 1) << alpha;
    }
    // White blended by 0.3: 70 % white in a light scheme, unchanged in a dark one.
    const QColor lightBlend = ColorExtension::blendDarken(Qt::white, false, 0.3);
    EXPECT_NEAR(lightBlend.redF(), 0.7, 0.005);
    EXPECT_EQ(lightBlend.red(), lightBlend.green());
    EXPECT_EQ(lightBlend.green(), lightBlend.blue());
    EXPECT_EQ(ColorExtension::blendDarken(Qt::white, true, 0.3), QColor(Qt::white));
    // Lightness 0.03 darkens to 0.
    const QColor dim = QColor::fromHslF(0.5f, 0.5f, 0.03f);
    EXPECT_EQ(ColorExtension::darken(dim).toHsl().lightnessF(), 0.0f);
    // The default step takes 0.05 off the lightness, 0.5 to 0.45, which is why 0.03 above stops at
    // 0 instead of going negative.
    EXPECT_NEAR(ColorExtension::darken(QColor::fromHslF(0.5f, 0.5f, 0.5f)).toHsl().lightnessF(), 0.45, 0.005);
}

TEST(ViewUtils, PureBlackAndCommonTheme) {
    EXPECT_EQ(toPureBlack(kDark, false), kDark);
    // Surface becomes true black, the container is only darkened so that it stays derived from its
    // own colour, and primary is left alone.
    const auto black = toPureBlack(kDark, true);
    EXPECT_EQ(black.surface, QColor(0, 0, 0));
    EXPECT_EQ(black.surfaceContainer, ColorExtension::darken(kDark.surfaceContainer));
    EXPECT_EQ(black.primary, kDark.primary);

    CommonTheme light(kLight, 1.0);
    // The digit in the name is the blend in tenths: 3 means 0.3 and 2 means 0.2.
    EXPECT_EQ(light.darken3PrimaryContainer(),
              ColorExtension::blendDarken(kLight.primaryContainer, false, 0.3));
    EXPECT_EQ(light.darken2SecondaryContainer(),
              ColorExtension::blendDarken(kLight.secondaryContainer, false, 0.2));
    CommonTheme dark(kDark, 1.0);
    EXPECT_EQ(dark.darken3PrimaryContainer(), ColorExtension::blendDarken(kDark.primaryContainer, true, 0.3));
}

TEST(ViewUtils, TextStyleExtensions) {
    TextStyle s = textStyleNamed("titleSmall");
    s.color = QColor(10, 20, 30);
    EXPECT_EQ(s.toJetBrainsMono().family, QStringLiteral("JetBrainsMono"));
    EXPECT_EQ(s.adjustSize(2).fontSize, s.fontSize + 2);
    EXPECT_NEAR(s.toLight().color->alphaF(), 0.8, 0.005);
    EXPECT_NEAR(s.toLighter().color->alphaF(), 0.6, 0.005);
    EXPECT_EQ(s.toSoftBold().weight, 500);
    EXPECT_EQ(s.toBold().weight, 700);
    TextStyle plain = textStyleNamed("bodySmall");
    EXPECT_EQ(plain.toLight(), plain);  // no colour, no change

    // The views' fonts take the same size change, before the text scale.
    ThemeHelpers theme;
    const TextStyle title = textStyleNamed("titleLarge");
    EXPECT_EQ(theme.font(QStringLiteral("titleLarge")), title.font(1.0));
    EXPECT_EQ(theme.font(QStringLiteral("titleLarge"), {}, -4), title.adjustSize(-4).font(1.0));
    // Named modifiers and the size change combine in one call, and the result must equal the same
    // steps chained on the style.
    EXPECT_EQ(theme.font(QStringLiteral("titleLarge"), {QStringLiteral("toBold")}, 2),
              title.toBold().adjustSize(2).font(1.0));
}

TEST(ViewUtils, InputFormatters) {
    TextInputLimits limits;
    std::unique_ptr<TextInputFormatter> digits(limits.digitsOnly(5));
    std::unique_ptr<TextInputFormatter> limit(limits.limit(3));
    // Letters are dropped before the length is cut: 12345678 is trimmed to 12345. Cutting to five
    // characters first would leave only 1234.
    EXPECT_EQ(digits->format(QStringLiteral("12a345678")), QStringLiteral("12345"));
    EXPECT_EQ(limit->format(QStringLiteral("abcdef")), QStringLiteral("abc"));
    EXPECT_EQ(limit->format(QStringLiteral("ab")), QStringLiteral("ab"));
    QString input = QStringLiteral("1x2");
    int pos = 2;  // after the x
    // Validation corrects the text in place and accepts it, so the cursor has to follow: one
    // character before it was removed, moving it from 2 to 1.
    EXPECT_EQ(digits->validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(input, QStringLiteral("12"));
    EXPECT_EQ(pos, 1);
}

TEST(ViewUtils, ClampingPhysicsPlans) {
    using K = BallisticPlan::Kind;
    struct Case {
        const char* name;
        double position;
        double velocity;
        BallisticPlan plan;
    };
    // The range is 0 to 800 and the velocity threshold 50. A position outside the range settles at
    // the nearer edge whatever the velocity; inside, a release slower than 50 or one pushing
    // outward from an edge stops, and the rest fling. The plan's number is the settle target and
    // stays 0 for the other kinds.
    const Case cases[] = {
        {"past the end settles at the end", 850, 0, {K::settle, 800}},
        {"past the end, moving back", 850, -900, {K::settle, 800}},
        {"before the start settles at the start", -30, 500, {K::settle, 0}},
        {"slow release stops", 300, 20, {K::none, 0}},
        {"slow release backwards stops", 300, -49, {K::none, 0}},
        {"at the end moving on stops", 800, 400, {K::none, 0}},
        {"at the start moving back stops", 0, -400, {K::none, 0}},
        {"fast release flings", 300, 400, {K::fling, 0}},
        {"at the end moving back flings", 800, -400, {K::fling, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(createBallisticSimulation(c.position, 0, 800, c.velocity, 50), c.plan) << c.name;
    }
}

}  // namespace
}  // namespace brisel
