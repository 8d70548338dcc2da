/*
 * Turns a seed colour into a full set of role colours in two stages. palettesFor picks a hue and
 * chroma for each palette from the seed and the variant, without regard to brightness;
 * generateColorScheme then walks kRules, chooses a tone for each role and samples the role's
 * palette at it. Roles are tied together by name: a rule's name selects the ColorScheme member
 * through roles(), and its "on" name looks up the tone already settled for the background. The
 * order of kRules and the spelling of names in both tables therefore matter.
 */
#include "app/color/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace brisel::color {

namespace {

// Hue rotations by the seed's hue band: band i covers [hues[i], hues[i + 1]).
struct Rotation {
    // Nine ascending edges bound eight bands; the lookup relies on their order.
    std::array<double, 9> hues;
    std::array<double, 9> degrees;
};

// Takes the first band that holds the hue and wraps the sum. With kExpressiveTertiary a hue of 350
// lies in the band 301 to 360, turns by 120 to 470 and comes back as 110. A hue outside the bands
// is returned unchanged.
double rotated(double hue, const Rotation& r) {
    for (std::size_t i = 0; i + 1 < r.hues.size(); ++i) {
        if (hue >= r.hues[i] && hue < r.hues[i + 1]) return sanitizeDegrees(hue + r.degrees[i]);
    }
    return hue;
}

constexpr std::array<double, 9> kBands{0, 41, 61, 101, 131, 181, 251, 301, 360};
constexpr Rotation kVibrantSecondary{kBands, {18, 15, 10, 12, 15, 18, 15, 12, 12}};
constexpr Rotation kVibrantTertiary{kBands, {35, 30, 20, 25, 30, 35, 30, 25, 25}};
constexpr Rotation kExpressiveSecondary{kBands, {45, 95, 45, 20, 45, 90, 45, 45, 45}};
constexpr Rotation kExpressiveTertiary{kBands, {120, 120, 20, 45, 20, 15, 20, 120, 120}};

enum class PaletteKind { primary, secondary, tertiary, neutral, neutralVariant, error };

// Returns a reference into p, so the palettes must outlive its use.
const TonalPalette& paletteOf(const SchemePalettes& p, PaletteKind kind) {
    switch (kind) {
        case PaletteKind::primary:
            return p.primary;
        case PaletteKind::secondary:
            return p.secondary;
        case PaletteKind::tertiary:
            return p.tertiary;
        case PaletteKind::neutral:
            return p.neutral;
        case PaletteKind::neutralVariant:
            return p.neutralVariant;
        case PaletteKind::error:
            return p.error;
    }
    // Reached only for a value outside the enumeration; the switch has no default, which lets
    // compilers warn when a new kind lacks a case.
    return p.primary;
}

// A role: its palette, its tone in the light and the dark scheme, and for a
// role drawn on another one, that role (text reaches 4.5:1 on it).
struct RoleRule {
    // Must match a name in ColorScheme::roles() exactly, or the computed colour is stored nowhere.
    std::string_view name;
    PaletteKind palette;
    double light;
    double dark;
    // Must name a rule listed earlier; empty means the tone is used without a contrast check.
    std::string_view on = {};
};

// The minimum that WCAG level AA sets for normal-size text.
constexpr double kTextContrast = 4.5;

// Listed so that every background precedes the roles drawn on it.
constexpr RoleRule kRules[] = {
    {"primary", PaletteKind::primary, 40, 80},
    {"onPrimary", PaletteKind::primary, 100, 20, "primary"},
    {"primaryContainer", PaletteKind::primary, 90, 30},
    {"onPrimaryContainer", PaletteKind::primary, 10, 90, "primaryContainer"},
    {"inversePrimary", PaletteKind::primary, 80, 40},
    {"primaryFixed", PaletteKind::primary, 90, 90},
    {"primaryFixedDim", PaletteKind::primary, 80, 80},
    {"onPrimaryFixed", PaletteKind::primary, 10, 10, "primaryFixed"},
    {"onPrimaryFixedVariant", PaletteKind::primary, 30, 30, "primaryFixed"},
    {"secondary", PaletteKind::secondary, 40, 80},
    {"onSecondary", PaletteKind::secondary, 100, 20, "secondary"},
    {"secondaryContainer", PaletteKind::secondary, 90, 30},
    {"onSecondaryContainer", PaletteKind::secondary, 10, 90, "secondaryContainer"},
    {"secondaryFixed", PaletteKind::secondary, 90, 90},
    {"secondaryFixedDim", PaletteKind::secondary, 80, 80},
    {"onSecondaryFixed", PaletteKind::secondary, 10, 10, "secondaryFixed"},
    {"onSecondaryFixedVariant", PaletteKind::secondary, 30, 30, "secondaryFixed"},
    {"tertiary", PaletteKind::tertiary, 40, 80},
    {"onTertiary", PaletteKind::tertiary, 100, 20, "tertiary"},
    {"tertiaryContainer", PaletteKind::tertiary, 90, 30},
    {"onTertiaryContainer", PaletteKind::tertiary, 10, 90, "tertiaryContainer"},
    {"tertiaryFixed", PaletteKind::tertiary, 90, 90},
    {"tertiaryFixedDim", PaletteKind::tertiary, 80, 80},
    {"onTertiaryFixed", PaletteKind::tertiary, 10, 10, "tertiaryFixed"},
    {"onTertiaryFixedVariant", PaletteKind::tertiary, 30, 30, "tertiaryFixed"},
    {"error", PaletteKind::error, 40, 80},
    {"onError", PaletteKind::error, 100, 20, "error"},
    {"errorContainer", PaletteKind::error, 90, 30},
    {"onErrorContainer", PaletteKind::error, 10, 90, "errorContainer"},
    {"surface", PaletteKind::neutral, 98, 6},
    {"onSurface", PaletteKind::neutral, 10, 90, "surface"},
    {"surfaceDim", PaletteKind::neutral, 87, 6},
    {"surfaceBright", PaletteKind::neutral, 98, 24},
    {"surfaceContainerLowest", PaletteKind::neutral, 100, 4},
    {"surfaceContainerLow", PaletteKind::neutral, 96, 10},
    {"surfaceContainer", PaletteKind::neutral, 94, 12},
    {"surfaceContainerHigh", PaletteKind::neutral, 92, 17},
    {"surfaceContainerHighest", PaletteKind::neutral, 90, 22},
    {"surfaceVariant", PaletteKind::neutralVariant, 90, 30},
    {"onSurfaceVariant", PaletteKind::neutralVariant, 30, 80, "surfaceVariant"},
    {"outline", PaletteKind::neutralVariant, 50, 60},
    {"outlineVariant", PaletteKind::neutralVariant, 80, 30},
    {"inverseSurface", PaletteKind::neutral, 20, 90},
    {"onInverseSurface", PaletteKind::neutral, 95, 20, "inverseSurface"},
    {"shadow", PaletteKind::neutral, 0, 0},
    {"scrim", PaletteKind::neutral, 0, 0},
    {"surfaceTint", PaletteKind::primary, 40, 80},
    {"background", PaletteKind::neutral, 98, 6},
    {"onBackground", PaletteKind::neutral, 10, 90, "background"},
};

// Argb and QRgb share the 0xAARRGGBB layout, so no conversion is needed; fromRgba keeps the alpha
// byte, which the plain QRgb constructor would ignore.
QColor toQColor(Argb argb) { return QColor::fromRgba(argb); }

}  // namespace

// Brightness plays no part here, so the light and dark schemes of one seed draw on the same
// palettes and differ only in tone.
SchemePalettes palettesFor(const Hct& seed, SchemeVariant variant) {
    const double h = seed.hue();
    const double c = seed.chroma();
    SchemePalettes p;
    // Set before the switch because it depends on neither seed nor variant: errors keep their hue
    // even in the monochrome scheme.
    p.error = TonalPalette(25, 84);
    // A new variant needs its own case; without one, every palette but error would stay
    // default-constructed.
    switch (variant) {
        case SchemeVariant::tonalSpot:
            p.primary = {h, 36};
            p.secondary = {h, 16};
            // Sums like this are not wrapped here: a seed hue of 330 hands 390 to TonalPalette.
            // Only the hues from rotated() arrive already wrapped.
            p.tertiary = {h + 60, 24};
            p.neutral = {h, 6};
            p.neutralVariant = {h, 8};
            break;
        case SchemeVariant::fidelity:
            // The seed's own chroma; the tertiary colour sits opposite.
            p.primary = {h, c};
            // Subtracting 32 wins above chroma 64, halving below it: 80 gives 48 rather than 40,
            // while 40 gives 20 rather than 8. Weak seeds thus keep some colour and the result
            // never drops below zero.
            p.secondary = {h, std::max(c - 32.0, c * 0.5)};
            p.tertiary = {h + 180, std::max(c - 32.0, c * 0.5)};
            // The neutrals keep only a trace of the seed: chroma 48 leaves 6 here and 10 in the
            // variant, whose extra 4 tints it even for a grey seed.
            p.neutral = {h, c / 8.0};
            p.neutralVariant = {h, c / 8.0 + 4.0};
            break;
        case SchemeVariant::monochrome:
            p.primary = {h, 0};
            p.secondary = {h, 0};
            p.tertiary = {h, 0};
            p.neutral = {h, 0};
            p.neutralVariant = {h, 0};
            break;
        case SchemeVariant::neutral:
            p.primary = {h, 12};
            p.secondary = {h, 8};
            p.tertiary = {h, 16};
            p.neutral = {h, 2};
            p.neutralVariant = {h, 2};
            break;
        case SchemeVariant::vibrant:
            // Far above the chroma that sRGB colours reach in CAM16, so the colour actually shown
            // depends on how TonalPalette limits it.
            p.primary = {h, 200};
            p.secondary = {rotated(h, kVibrantSecondary), 24};
            p.tertiary = {rotated(h, kVibrantTertiary), 32};
            p.neutral = {h, 10};
            p.neutralVariant = {h, 12};
            break;
        case SchemeVariant::expressive:
            p.primary = {h + 240, 40};
            p.secondary = {rotated(h, kExpressiveSecondary), 24};
            p.tertiary = {rotated(h, kExpressiveTertiary), 32};
            p.neutral = {h + 15, 8};
            p.neutralVariant = {h + 15, 12};
            break;
        case SchemeVariant::content:
            // The seed's own chroma; the tertiary colour is a neighbour.
            p.primary = {h, c};
            // Same chroma rule as for fidelity; the two variants differ only in the tertiary hue.
            p.secondary = {h, std::max(c - 32.0, c * 0.5)};
            p.tertiary = {h + 60, std::max(c - 32.0, c * 0.5)};
            p.neutral = {h, c / 8.0};
            p.neutralVariant = {h, c / 8.0 + 4.0};
            break;
        case SchemeVariant::rainbow:
            p.primary = {h, 48};
            p.secondary = {h, 16};
            p.tertiary = {h + 60, 24};
            // Zero chroma makes the surfaces pure grey, leaving the colour to the accents.
            p.neutral = {h, 0};
            p.neutralVariant = {h, 0};
            break;
        case SchemeVariant::fruitSalad:
            // The seed's own hue goes to the tertiary and neutral palettes, while primary and
            // secondary are turned back by 50; a seed hue of 30 passes -20.
            p.primary = {h - 50, 48};
            p.secondary = {h - 50, 36};
            p.tertiary = {h, 36};
            p.neutral = {h, 10};
            p.neutralVariant = {h, 16};
            break;
    }
    return p;
}

const std::array<ColorScheme::Role, 49>& ColorScheme::roles() {
    // The array size must follow the list: too many entries fail to compile, while too few leave
    // trailing entries with an empty name and a null member pointer. Order has no effect on the
    // lookups, which go by name.
    static const std::array<Role, 49> table{{
        {"primary", &ColorScheme::primary},
        {"onPrimary", &ColorScheme::onPrimary},
        {"primaryContainer", &ColorScheme::primaryContainer},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
        {"inversePrimary", &ColorScheme::inversePrimary},
        {"primaryFixed", &ColorScheme::primaryFixed},
        {"primaryFixedDim", &ColorScheme::primaryFixedDim},
        {"onPrimaryFixed", &ColorScheme::onPrimaryFixed},
        {"onPrimaryFixedVariant", &ColorScheme::onPrimaryFixedVariant},
        {"secondary", &ColorScheme::secondary},
        {"onSecondary", &ColorScheme::onSecondary},
        {"secondaryContainer", &ColorScheme::secondaryContainer},
        {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
        {"secondaryFixed", &ColorScheme::secondaryFixed},
        {"secondaryFixedDim", &ColorScheme::secondaryFixedDim},
        {"onSecondaryFixed", &ColorScheme::onSecondaryFixed},
        {"onSecondaryFixedVariant", &ColorScheme::onSecondaryFixedVariant},
        {"tertiary", &ColorScheme::tertiary},
        {"onTertiary", &ColorScheme::onTertiary},
        {"tertiaryContainer", &ColorScheme::tertiaryContainer},
        {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
        {"tertiaryFixed", &ColorScheme::tertiaryFixed},
        {"tertiaryFixedDim", &ColorScheme::tertiaryFixedDim},
        {"onTertiaryFixed", &ColorScheme::onTertiaryFixed},
        {"onTertiaryFixedVariant", &ColorScheme::onTertiaryFixedVariant},
        {"error", &ColorScheme::error},
        {"onError", &ColorScheme::onError},
        {"errorContainer", &ColorScheme::errorContainer},
        {"onErrorContainer", &ColorScheme::onErrorContainer},
        {"surface", &ColorScheme::surface},
        {"onSurface", &ColorScheme::onSurface},
        {"surfaceDim", &ColorScheme::surfaceDim},
        {"surfaceBright", &ColorScheme::surfaceBright},
        {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
        {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
        {"surfaceContainer", &ColorScheme::surfaceContainer},
        {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
        {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
        {"surfaceVariant", &ColorScheme::surfaceVariant},
        {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
        {"outline", &ColorScheme::outline},
        {"outlineVariant", &ColorScheme::outlineVariant},
        {"inverseSurface", &ColorScheme::inverseSurface},
        {"onInverseSurface", &ColorScheme::onInverseSurface},
        {"shadow", &ColorScheme::shadow},
        {"scrim", &ColorScheme::scrim},
        {"surfaceTint", &ColorScheme::surfaceTint},
        {"background", &ColorScheme::background},
        {"onBackground", &ColorScheme::onBackground},
    }};
    return table;
}

// Compares names exactly, including case, and gives an invalid QColor for an unknown one; "dark"
// is no role and is not found.
QColor ColorScheme::role(const QString& name) const {
    for (const auto& r : roles()) {
        // The length is passed along because a string_view does not promise a terminating zero.
        if (name == QLatin1String(r.name.data(), static_cast<qsizetype>(r.name.size())))
            return this->*(r.member);
    }
    return {};
}

ColorScheme generateColorScheme(Argb seed, Brightness brightness, SchemeVariant variant) {
    const bool dark = brightness == Brightness::dark;
    const Hct seedHct = Hct::fromArgb(seed);
    const SchemePalettes palettes = palettesFor(seedHct, variant);
    // For these variants the primary palette has the seed's chroma, so sampling it at the seed's
    // rounded tone comes close to the seed itself. A seed tone of 47.6 gives 48 in both the light
    // and dark scheme, in place of 90 or 30.
    const bool seedContainer = variant == SchemeVariant::fidelity || variant == SchemeVariant::content;

    // Holds the final tone of each role handled so far; the keys view string literals, so they
    // stay valid.
    std::map<std::string_view, double> tones;
    ColorScheme scheme;
    scheme.dark = dark;
    for (const RoleRule& rule : kRules) {
        double tone = dark ? rule.dark : rule.light;
        // These variants keep the seed itself as the primary container.
        if (seedContainer && rule.name == "primaryContainer") tone = std::round(seedHct.tone());
        // Measures against the background's final tone, not its table value. If the seed sets
        // primaryContainer to 50, the listed text tone of 10 reaches only about 3.8:1, so it
        // cannot simply be kept. A background not yet handled makes at() throw std::out_of_range.
        if (!rule.on.empty()) tone = toneWithContrast(tones.at(rule.on), tone, kTextContrast);
        // Stored after both adjustments, so that later roles see the tone really drawn.
        tones[rule.name] = tone;
        const Argb argb = paletteOf(palettes, rule.palette).tone(tone);
        for (const auto& r : ColorScheme::roles()) {
            // A rule without a matching role is passed over silently, and a role without a rule
            // keeps an invalid QColor.
            if (r.name == rule.name) scheme.*(r.member) = toQColor(argb);
        }
    }
    return scheme;
}

}  // namespace brisel::color
