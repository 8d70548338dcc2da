#pragma once

// Colour appearance: sRGB and CIE XYZ conversions, CIE L*, and the CAM16
// appearance model under fixed viewing conditions. Plain values, no Qt.

#include <array>
#include <cstdint>

namespace brisel::color {

// 0xAARRGGBB
using Argb = std::uint32_t;

struct Xyz {
    double x = 0;
    double y = 0;
    double z = 0;
};

constexpr Argb argbFromRgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<Argb>(r & 0xFF) << 16) | (static_cast<Argb>(g & 0xFF) << 8) |
           static_cast<Argb>(b & 0xFF);
}
constexpr int redOf(Argb c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int greenOf(Argb c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(Argb c) { return static_cast<int>(c & 0xFF); }

// sRGB transfer: an 8-bit channel to linear light in 0..100, and back (rounded, clamped).
double linearized(int channel);
int delinearized(double linear);

// Linear sRGB (0..100 per channel) and XYZ (Y of white = 100), D65.
Xyz xyzFromLinearRgb(const std::array<double, 3>& rgb);
std::array<double, 3> linearRgbFromXyz(const Xyz& xyz);
Xyz xyzFromArgb(Argb argb);
Argb argbFromXyz(const Xyz& xyz);
// The D65 white of the sRGB space, Y = 100.
Xyz whitePoint();

// CIE L* from relative luminance Y (0..100) and back.
double lstarFromY(double y);
double yFromLstar(double lstar);
double lstarFromArgb(Argb argb);
Argb greyFromLstar(double lstar);

double sanitizeDegrees(double degrees);

// The parameters that CAM16 derives from a viewing environment.
struct ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    std::array<double, 3> rgbD{};
    double fl = 0;
    double flRoot = 0;
    double z = 0;

    // white: XYZ of the adopted white; adaptingLuminance in cd/m²;
    // backgroundLstar: L* of the surround's background; surround 0 (dark)
    // to 2 (average); discounting: the illuminant is fully discounted.
    static ViewingConditions make(const Xyz& white, double adaptingLuminance, double backgroundLstar,
                                  double surround, bool discounting);
    // D65 white, a background of L* 50 under about 64 lux, average surround.
    static const ViewingConditions& standard();
};

// A colour's appearance correlates: hue angle (degrees), chroma and lightness J.
struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;

    static Cam16 fromXyz(const Xyz& xyz, const ViewingConditions& vc = ViewingConditions::standard());
    static Cam16 fromArgb(Argb argb, const ViewingConditions& vc = ViewingConditions::standard());
    // The XYZ of lightness j, chroma and hue (the model run backwards).
    static Xyz xyzFromJch(double j, double chroma, double hue,
                          const ViewingConditions& vc = ViewingConditions::standard());
};

}  // namespace brisel::color
