/*
 * These tests cover the hue, chroma and tone model, the tonal palettes built on it and the
 * contrast functions. Named sample colours make the round trip, and the solver is asked for
 * colours at and beyond the edge of sRGB to show what it keeps: the tone first, then the hue, at
 * the cost of chroma. The last tests check that palette tones rise in order and that a tone with
 * enough contrast is found on any of the listed backgrounds.
 */
#include "app/color/hct.h"

#include "app/color/tonal_palette.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brisel::color {
namespace {

struct Sample {
    const char* name;
    Argb argb;
};

// Includes the corners of the RGB cube and colours one or a few steps from black and white, where
// rounding weighs most.
const Sample kSamples[] = {
    {"black", 0xFF000000},           {"white", 0xFFFFFFFF},     {"grey 1", 0xFF010101},
    {"grey 50%", 0xFF808080},        {"grey 254", 0xFFFEFEFE},  {"red", 0xFFFF0000},
    {"green", 0xFF00FF00},           {"blue", 0xFF0000FF},      {"cyan", 0xFF00FFFF},
    {"magenta", 0xFFFF00FF},         {"yellow", 0xFFFFFF00},    {"orange", 0xFFFF8800},
    {"deep purple", 0xFF5E00B0},     {"dark teal", 0xFF004D40}, {"muted sage", 0xFF9AAB92},
    {"dusty rose", 0xFFC49A9F},      {"slate", 0xFF4A5460},     {"brown", 0xFF795548},
    {"light blue", 0xFF03A9F4},      {"pale blue", 0xFFBBC9CC}, {"near black blue", 0xFF02030A},
    {"near white pink", 0xFFFFF5F8},
};

TEST(Hct, SrgbSurvivesTheRoundTrip) {
    for (const auto& s : kSamples) {
        const Hct hct = Hct::fromArgb(s.argb);
        const Argb back = Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb();
        // Channels are compared one by one, since a single step in red would change the packed
        // value by 65536.
        EXPECT_LE(std::abs(redOf(back) - redOf(s.argb)), 1) << s.name;
        EXPECT_LE(std::abs(greenOf(back) - greenOf(s.argb)), 1) << s.name;
        EXPECT_LE(std::abs(blueOf(back) - blueOf(s.argb)), 1) << s.name;
    }
}

TEST(Hct, KnownCorrelates) {
    // White has tone 100 and almost no chroma; pure blue is far more chromatic than grey.
    const Hct white = Hct::fromArgb(0xFFFFFFFF);
    EXPECT_NEAR(white.tone(), 100.0, 1e-6);
    EXPECT_LT(white.chroma(), 3.0);
    const Hct grey = Hct::fromArgb(0xFF777777);
    // Incomplete adaptation leaves greys a trace of chroma.
    EXPECT_LT(grey.chroma(), 3.0);
    EXPECT_GT(Hct::fromArgb(0xFF0000FF).chroma(), 60.0);
    // The two conversions between luminance and tone must undo each other.
    EXPECT_NEAR(lstarFromY(yFromLstar(42.0)), 42.0, 1e-9);
}

TEST(Hct, ToneZeroAndHundredAreBlackAndWhite) {
    for (double hue : {0.0, 27.0, 120.0, 250.0, 359.0}) {
        for (double chroma : {0.0, 16.0, 48.0, 200.0}) {
            // At both ends the tone alone decides. Any hue and even a chroma of 200 must give
            // exact black or white, without a tinted last bit.
            EXPECT_EQ(Hct::from(hue, chroma, 0).toArgb(), 0xFF000000u) << hue << " " << chroma;
            EXPECT_EQ(Hct::from(hue, chroma, 100).toArgb(), 0xFFFFFFFFu) << hue << " " << chroma;
            EXPECT_EQ(TonalPalette(hue, chroma).tone(0), 0xFF000000u);
            EXPECT_EQ(TonalPalette(hue, chroma).tone(100), 0xFFFFFFFFu);
        }
    }
}

TEST(Hct, KeepsToneAndHueWhenChromaIsOutOfGamut) {
    for (double hue : {10.0, 95.0, 140.0, 210.0, 282.0, 330.0}) {
        for (double tone : {10.0, 40.0, 50.0, 80.0, 95.0}) {
            // A chroma of 200 is out of reach for all of these requests, so each result comes from
            // the fallback that lowers chroma.
            const Hct h = Hct::from(hue, 200.0, tone);
            EXPECT_NEAR(h.tone(), tone, 0.6) << hue << " " << tone;
            EXPECT_LT(h.chroma(), 200.0);
            // Near grey, one 8-bit step can swing the hue widely, so the hue is checked only where
            // enough chroma is left.
            if (h.chroma() > 8.0) {
                // Hues wrap at 360. For a target of 10 and a read-back of 358 the difference is
                // 348, and the shorter way is 12.
                const double d = std::abs(h.hue() - hue);
                EXPECT_LT(std::min(d, 360.0 - d), 3.0) << hue << " " << tone;
            }
        }
    }
}

TEST(Hct, PaletteTonesAreOrdered) {
    const TonalPalette p(265.0, 48.0);
    // Starts below 0 so that the first tone, which is 0, passes the strict comparison.
    double last = -1.0;
    for (int t = 0; t <= 100; t += 5) {
        const double tone = lstarFromArgb(p.tone(t));
        EXPECT_GT(tone, last) << t;
        EXPECT_NEAR(tone, t, 0.6) << t;
        last = tone;
    }
}

TEST(Hct, ContrastOfTones) {
    EXPECT_NEAR(contrastOf(0xFF000000, 0xFFFFFFFF), 21.0, 1e-6);
    EXPECT_NEAR(contrastOfTones(50, 50), 1.0, 1e-12);
    // Tones around 50 are the tight spot. Tone 50 has a luminance of about 18.4, so black gives
    // 23.4 / 5 = 4.68 but white only 105 / 23.4 = 4.48. From there up, only a darker tone can
    // reach 4.5.
    for (double bg : {0.0, 10.0, 30.0, 49.0, 50.0, 51.0, 70.0, 90.0, 100.0}) {
        for (double preferred : {0.0, 20.0, 45.0, 60.0, 100.0}) {
            // The preferred tone is a wish: with 45 on a background of 50 it falls far short and
            // another tone must be returned.
            const double tone = toneWithContrast(bg, preferred, 4.5);
            EXPECT_GE(contrastOfTones(bg, tone), 4.5) << bg << " " << preferred;
        }
    }
}

}  // namespace
}  // namespace brisel::color
