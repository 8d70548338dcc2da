/*
 * These tests check the colour conversion, the gamut solver, the scheme variants and hue
 * harmonizing against each other. Colours go from ARGB to hue, chroma and tone and back, over
 * fixed grids or a repeatable sequence, so a failure can be reproduced. Since the result is always
 * an 8-bit colour, most comparisons read it back and allow a small tolerance, while the large
 * round trip asks for the exact value.
 */
#include "app/color/color_scheme.h"
#include "app/color/harmonize.h"
#include "app/color/hct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace brisel::color {
namespace {

TEST(HctRoundTrip, EveryGreyAndAHundredThousandColoursComeBackUnchanged) {
    // Rebuilds the colour from the three numbers alone, so the solver has to find it again.
    const auto roundTrip = [](Argb argb) {
        const Hct h = Hct::fromArgb(argb);
        return Hct::from(h.hue(), h.chroma(), h.tone()).toArgb();
    };
    for (int v = 0; v < 256; ++v) {
        const Argb grey = argbFromRgb(v, v, v);
        EXPECT_EQ(roundTrip(grey), grey) << v;
    }
    // A fixed linear congruential sequence: the same colours on every run.
    std::uint32_t state = 0x2545F491u;
    int failures = 0;
    for (int i = 0; i < 100000; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which is the modulus of the sequence.
        state = state * 1664525u + 1013904223u;
        // Takes the upper 24 bits, since the low bits of such a sequence repeat after short
        // periods, and sets alpha to 255. A state of 0x12345678 gives 0xFF123456.
        const Argb argb = 0xFF000000u | (state >> 8);
        // The count rises for every mismatch, but only the first five are printed, so a broken
        // solver does not flood the log.
        if (roundTrip(argb) != argb && ++failures <= 5) {
            ADD_FAILURE() << std::hex << argb << " came back as " << roundTrip(argb);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(HctRoundTrip, PrimariesHaveTheirLstarAsTone) {
    struct Row {
        Argb argb;
        double lstar;
    };
    // L* of Y = 0.2126, 0.7152 and 0.0722.
    for (const Row& r : {Row{0xFFFF0000, 53.23}, Row{0xFF00FF00, 87.74}, Row{0xFF0000FF, 32.30}}) {
        // Rounded to two decimals to match the table: red gives 116 * cbrt(0.2126) - 16, about
        // 53.231, which becomes 53.23.
        EXPECT_NEAR(std::round(Hct::fromArgb(r.argb).tone() * 100) / 100, r.lstar, 1e-9)
            << std::hex << r.argb;
    }
}

TEST(HctSolver, ResultsAreInGamutWithTheRequestedTone) {
    // 24 hues, 6 chromas and 21 tones make 3024 requests. Many ask for more chroma than sRGB has
    // at that tone, and the solver must then give up chroma, not tone. The steps are whole
    // numbers, so the double counter reaches 100 exactly.
    for (double hue = 0; hue < 360; hue += 15) {
        for (double chroma : {0.0, 10.0, 30.0, 60.0, 90.0, 150.0}) {
            for (double tone = 0; tone <= 100; tone += 5) {
                const Argb argb = solveToArgb(hue, chroma, tone);
                EXPECT_EQ(argb >> 24, 0xFFu);
                // An sRGB colour read back: its tone is the one asked for.
                EXPECT_NEAR(Hct::fromArgb(argb).tone(), tone, 0.5) << hue << " " << chroma << " " << tone;
            }
        }
    }
}

TEST(SchemeVariants, EqualInputsEqualSchemesAndVariantsDiffer) {
    const Argb seed = 0xFF03A9F4;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < EnumTraits<SchemeVariant>::names.size(); ++i) {
        // Relies on the enum values running from 0 in the order of the names.
        const auto variant = static_cast<SchemeVariant>(i);
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const ColorScheme s = generateColorScheme(seed, b, variant);
            EXPECT_EQ(s, generateColorScheme(seed, b, variant));
            for (const auto& role : ColorScheme::roles())
                EXPECT_TRUE((s.*(role.member)).isValid()) << role.name;
        }
        const ColorScheme s = generateColorScheme(seed, Brightness::light, variant);
        // Joins all role colours of the light scheme into one string. Two variants with the same
        // colours would give the same key and leave the set smaller than the number of variants.
        std::string key;
        for (const auto& role : ColorScheme::roles())
            key += (s.*(role.member)).name(QColor::HexArgb).toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), EnumTraits<SchemeVariant>::names.size());
    // Pins the count, so adding or removing a variant has to be acknowledged here.
    EXPECT_EQ(EnumTraits<SchemeVariant>::names.size(), 9u);
}

TEST(Harmonize, MovesTheHueTowardsTheSourceByHalfAtMostFifteen) {
    struct Row {
        const char* name;
        double designHue;
        double sourceHue;
        double expected;
    };
    // For the third row the gap is 30 across zero, half of it is 15 and the direction is -1: 10 -
    // 15 = -5, which wraps to 355.
    const Row rows[] = {
        {"small gap: half of it", 100, 120, 110},
        {"large gap: fifteen", 100, 200, 115},
        {"across zero, anticlockwise", 10, 340, 355},
        {"same hue", 50, 50, 50},
    };
    for (const Row& r : rows) {
        const Argb design = solveToArgb(r.designHue, 40, 50);
        const Argb source = solveToArgb(r.sourceHue, 40, 50);
        const Hct d = Hct::fromArgb(design);
        const Hct s = Hct::fromArgb(source);
        // Uses the hues read back from the 8-bit colours, which differ slightly from those
        // requested. That is why this target is held to 1 degree and the table's to 2.
        const double rotation = std::min(differenceDegrees(d.hue(), s.hue()) / 2, 15.0);
        const double want = sanitizeDegrees(d.hue() + rotation * rotationDirection(d.hue(), s.hue()));
        const Hct out = Hct::fromArgb(harmonize(design, source));
        EXPECT_LT(differenceDegrees(out.hue(), want), 1.0) << r.name;
        EXPECT_LT(differenceDegrees(out.hue(), r.expected), 2.0) << r.name;
        // Only the hue may move; tone and chroma stay those of the design colour.
        EXPECT_NEAR(out.tone(), d.tone(), 0.5) << r.name;
        EXPECT_NEAR(out.chroma(), d.chroma(), 1.5) << r.name;
    }
    // The shorter way round counts, 20 and not 340, and the direction is positive when that way
    // passes upwards through zero.
    EXPECT_EQ(differenceDegrees(350, 10), 20);
    EXPECT_EQ(rotationDirection(350, 10), 1);
    EXPECT_EQ(rotationDirection(10, 350), -1);
}

}  // namespace
}  // namespace brisel::color
