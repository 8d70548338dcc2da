#include "app/color/hct.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace brisel::color {

namespace {

// Linear channels are 0..100; the slack lets the exact solution of a
// colour on the gamut's edge stand (its channels are clamped when written).
constexpr double kGamutSlack = 0.01;

bool inGamut(const std::array<double, 3>& rgb) {
    return std::all_of(rgb.begin(), rgb.end(),
                       [](double c) { return c >= -kGamutSlack && c <= 100.0 + kGamutSlack; });
}

// The linear sRGB colour of the given hue and chroma whose luminance is
// targetY, or none when it lies outside sRGB. Y grows with J for a fixed hue
// and chroma, so J is found by bracketing and regula falsi (Illinois).
std::optional<std::array<double, 3>> colourAtLuminance(double hue, double chroma, double targetY) {
    const auto& vc = ViewingConditions::standard();
    auto yOf = [&](double j) { return Cam16::xyzFromJch(j, chroma, hue, vc).y; };
    double lo = 0.0, yLo = 0.0 - targetY;
    double hi = 100.0, yHi = yOf(hi) - targetY;
    for (int i = 0; i < 8 && yHi < 0; ++i) {
        lo = hi;
        yLo = yHi;
        hi *= 1.5;
        yHi = yOf(hi) - targetY;
    }
    if (yHi < 0) return std::nullopt;
    double j = hi;
    int side = 0;
    for (int i = 0; i < 80; ++i) {
        j = (lo * yHi - hi * yLo) / (yHi - yLo);
        const double y = yOf(j) - targetY;
        if (std::abs(y) < 1e-9 || hi - lo < 1e-12) break;
        if ((y < 0) == (yLo < 0)) {
            lo = j;
            yLo = y;
            if (side == -1) yHi /= 2;
            side = -1;
        } else {
            hi = j;
            yHi = y;
            if (side == 1) yLo /= 2;
            side = 1;
        }
    }
    const auto rgb = linearRgbFromXyz(Cam16::xyzFromJch(j, chroma, hue, vc));
    if (!inGamut(rgb)) return std::nullopt;
    return rgb;
}

// For dark and very chromatic requests Y is not monotonic in J, and the
// first root found may lie outside sRGB while another one is the colour
// asked for: every sign change of Y − targetY along J is tried in turn.
std::optional<std::array<double, 3>> colourAtLuminanceScan(double hue, double chroma, double targetY) {
    const auto& vc = ViewingConditions::standard();
    auto yOf = [&](double j) { return Cam16::xyzFromJch(j, chroma, hue, vc).y - targetY; };
    constexpr double kStep = 1.0;
    double lo = 0.0;
    double yLo = -targetY;
    for (double hi = kStep; hi <= 100.0; hi += kStep) {
        const double yHi = yOf(hi);
        if ((yLo < 0) != (yHi < 0)) {
            double a = lo;
            double b = hi;
            double ya = yLo;
            for (int i = 0; i < 60; ++i) {
                const double mid = (a + b) / 2;
                const double ym = yOf(mid);
                if ((ym < 0) == (ya < 0)) {
                    a = mid;
                    ya = ym;
                } else {
                    b = mid;
                }
            }
            // A pole is no root.
            const double j = (a + b) / 2;
            const auto rgb = linearRgbFromXyz(Cam16::xyzFromJch(j, chroma, hue, vc));
            if (std::abs(yOf(j)) < 1e-7 * std::max(1.0, targetY) && inGamut(rgb)) return rgb;
        }
        lo = hi;
        yLo = yHi;
    }
    return std::nullopt;
}

Argb argbFromLinear(const std::array<double, 3>& rgb) {
    return argbFromRgb(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

}  // namespace

Argb solveToArgb(double hue, double chroma, double tone) {
    if (!(tone > 1e-4)) return argbFromRgb(0, 0, 0);
    if (tone >= 100.0 - 1e-4) return argbFromRgb(255, 255, 255);
    if (!(chroma > 1e-4)) return greyFromLstar(tone);
    hue = sanitizeDegrees(hue);
    const double targetY = yFromLstar(tone);
    if (const auto exact = colourAtLuminance(hue, chroma, targetY)) return argbFromLinear(*exact);
    if (const auto exact = colourAtLuminanceScan(hue, chroma, targetY)) return argbFromLinear(*exact);
    // The largest chroma in gamut: greys always are, so bisect between.
    double lo = 0.0, hi = chroma;
    std::optional<std::array<double, 3>> best;
    for (int i = 0; i < 30 && hi - lo > 0.01; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (const auto rgb = colourAtLuminance(hue, mid, targetY)) {
            lo = mid;
            best = rgb;
        } else {
            hi = mid;
        }
    }
    return best ? argbFromLinear(*best) : greyFromLstar(tone);
}

Hct Hct::from(double hue, double chroma, double tone) { return fromArgb(solveToArgb(hue, chroma, tone)); }

Hct Hct::fromArgb(Argb argb) {
    Hct h;
    const auto cam = Cam16::fromArgb(argb);
    h.hue_ = cam.hue;
    h.chroma_ = cam.chroma;
    h.tone_ = lstarFromArgb(argb);
    h.argb_ = argb | 0xFF000000u;
    return h;
}

}  // namespace brisel::color
