/*
 * These tests generate schemes and check them as a whole: each role is filled and opaque, text
 * stands out from its background, equal inputs give equal schemes, and chosen variants shape their
 * palettes as intended. Roles are reached in two ways, through the member pointers of the role
 * table and by name, and the first test ties both to the properties of the record. The contrast
 * test then relies on the lookup by name.
 */
#include "app/color/color_scheme.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

namespace brisel::color {
namespace {

// Mixes ordinary colours with the extremes: black, white and a mid grey, which have no hue to
// speak of, and the fully saturated primaries.
constexpr Argb kSeeds[] = {0xFF795548, 0xFF03A9F4, 0xFFFFFF00, 0xFFBBC9CC, 0xFFFF0000, 0xFF00FF00,
                           0xFF0000FF, 0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF6750A4, 0xFFB3261E};

// Text roles and the backgrounds they are drawn on.
const std::pair<const char*, const char*> kTextPairs[] = {
    {"onPrimary", "primary"},
    {"onPrimaryContainer", "primaryContainer"},
    {"onPrimaryFixed", "primaryFixed"},
    {"onPrimaryFixedVariant", "primaryFixed"},
    {"onSecondary", "secondary"},
    {"onSecondaryContainer", "secondaryContainer"},
    {"onSecondaryFixed", "secondaryFixed"},
    {"onSecondaryFixedVariant", "secondaryFixed"},
    {"onTertiary", "tertiary"},
    {"onTertiaryContainer", "tertiaryContainer"},
    {"onTertiaryFixed", "tertiaryFixed"},
    {"onTertiaryFixedVariant", "tertiaryFixed"},
    {"onError", "error"},
    {"onErrorContainer", "errorContainer"},
    {"onSurface", "surface"},
    {"onSurface", "surfaceDim"},
    {"onSurface", "surfaceBright"},
    {"onSurface", "surfaceContainerLowest"},
    {"onSurface", "surfaceContainerLow"},
    {"onSurface", "surfaceContainer"},
    {"onSurface", "surfaceContainerHigh"},
    {"onSurface", "surfaceContainerHighest"},
    {"onSurfaceVariant", "surfaceVariant"},
    {"onSurfaceVariant", "surface"},
    {"onSurfaceVariant", "surfaceContainerHighest"},
    {"onInverseSurface", "inverseSurface"},
    {"onBackground", "background"},
};

// QColor::rgba packs its channels as 0xAARRGGBB, the layout the seeds use, so the value passes
// through unchanged.
Argb argbOf(const QColor& c) { return c.rgba(); }

// Casts each index of the name table to the enum, so the values must run from 0 without gaps. A
// new variant with a name is then covered by the tests that loop over this list.
std::vector<SchemeVariant> allVariants() {
    std::vector<SchemeVariant> out;
    for (std::size_t i = 0; i < EnumTraits<SchemeVariant>::names.size(); ++i) {
        out.push_back(static_cast<SchemeVariant>(i));
    }
    return out;
}

TEST(ColorScheme, EveryVariantFillsEveryRole) {
    // Every property of the record is a role, and the role table lists them all.
    const QMetaObject& meta = ColorScheme::staticMetaObject;
    int colourProperties = 0;
    // Starts at propertyOffset to leave out inherited properties, and counts only those of type
    // QColor, so a property of another type does not upset the comparison.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        if (meta.property(i).metaType() == QMetaType::fromType<QColor>()) ++colourProperties;
    }
    // Fails when a colour property is added without a row in the role table, or a row without a
    // property.
    EXPECT_EQ(colourProperties, static_cast<int>(ColorScheme::roles().size()));
    for (SchemeVariant v : allVariants()) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const ColorScheme s = generateColorScheme(0xFF03A9F4, b, v);
            EXPECT_EQ(s.dark, b == Brightness::dark);
            for (const auto& r : ColorScheme::roles()) {
                const QColor c = s.*(r.member);
                EXPECT_TRUE(c.isValid()) << enumName(v) << " " << r.name;
                EXPECT_EQ(c.alpha(), 255) << enumName(v) << " " << r.name;
                // The lookup by name must agree with the member pointer. The length is passed
                // along because a string_view need not end in a null character.
                EXPECT_EQ(s.role(QString::fromLatin1(r.name.data(), r.name.size())), c);
            }
        }
    }
}

// Runs 12 seeds through every variant in both brightnesses and checks 27 pairs for each scheme. A
// background can appear with several text roles, and onSurface has to work on eight different
// surfaces.
TEST(ColorScheme, TextRolesReachContrastForEverySeed) {
    for (Argb seed : kSeeds) {
        for (SchemeVariant v : allVariants()) {
            for (Brightness b : {Brightness::light, Brightness::dark}) {
                const ColorScheme s = generateColorScheme(seed, b, v);
                for (const auto& [text, background] : kTextPairs) {
                    // Measures the finished 8-bit colours, not the tones they were built from, so
                    // a pair that only just passes on paper can still fail here through rounding.
                    const double ratio = contrastOf(argbOf(s.role(text)), argbOf(s.role(background)));
                    // The message names seed, variant, brightness and pair, which is enough to
                    // rebuild the failing scheme alone.
                    EXPECT_GE(ratio, 4.5) << std::hex << seed << " " << enumName(v) << " dark=" << s.dark
                                          << " " << text << " on " << background;
                }
            }
        }
    }
}

TEST(ColorScheme, SameSeedSameScheme) {
    for (SchemeVariant v : allVariants()) {
        EXPECT_EQ(generateColorScheme(0xFF795548, Brightness::dark, v),
                  generateColorScheme(0xFF795548, Brightness::dark, v));
    }
    // Guards the other direction: a generator that ignored its seed would pass the equality checks
    // above.
    EXPECT_NE(generateColorScheme(0xFF795548, Brightness::light, SchemeVariant::tonalSpot),
              generateColorScheme(0xFF03A9F4, Brightness::light, SchemeVariant::tonalSpot));
}

TEST(ColorScheme, VariantsShapeThePalettes) {
    const Argb seed = 0xFF03A9F4;
    const Hct seedHct = Hct::fromArgb(seed);
    const auto mono = generateColorScheme(seed, Brightness::light, SchemeVariant::monochrome);
    for (const auto& r : ColorScheme::roles()) {
        // Leaves out the first letter so that one search matches both "error" and
        // "onErrorContainer".
        if (r.name.find("rror") != std::string_view::npos) continue;  // errors stay red
        const QColor c = mono.*(r.member);
        // Equal red, green and blue mean a pure grey, which is exact even after rounding to 8
        // bits.
        EXPECT_EQ(c.red(), c.green()) << r.name;
        EXPECT_EQ(c.green(), c.blue()) << r.name;
    }
    // Content keeps the seed as the primary container; tonal spot keeps its hue for primary.
    const auto content = generateColorScheme(seed, Brightness::light, SchemeVariant::content);
    const Hct container = Hct::fromArgb(argbOf(content.primaryContainer));
    // The container is compared by tone and chroma with some slack, since it is a solved colour
    // and need not equal the seed bit for bit.
    EXPECT_NEAR(container.tone(), seedHct.tone(), 1.0);
    EXPECT_NEAR(container.chroma(), seedHct.chroma(), 2.0);
    const auto spot = generateColorScheme(seed, Brightness::light, SchemeVariant::tonalSpot);
    // Only the hue is taken from the seed here; the tone checked next is a fixed 40 whatever the
    // seed's own tone is.
    EXPECT_NEAR(Hct::fromArgb(argbOf(spot.primary)).hue(), seedHct.hue(), 2.0);
    // A palette tone is hit only as closely as 8-bit channels allow, hence the 0.6.
    EXPECT_NEAR(Hct::fromArgb(argbOf(spot.primary)).tone(), 40.0, 0.6);
    EXPECT_NEAR(Hct::fromArgb(argbOf(spot.surface)).tone(), 98.0, 0.6);
    const auto spotDark = generateColorScheme(seed, Brightness::dark, SchemeVariant::tonalSpot);
    // The same role moves from tone 40 in the light scheme to 80 in the dark one, so it stands out
    // from a dark surface.
    EXPECT_NEAR(Hct::fromArgb(argbOf(spotDark.primary)).tone(), 80.0, 0.6);
    // The two accessors follow the scheme's own roles and hold no separate colours.
    EXPECT_EQ(spot.materialAccent(), spot.primary);
    EXPECT_EQ(spot.materialBackground(), spot.surface);
}

}  // namespace
}  // namespace brisel::color
