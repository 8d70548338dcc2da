/*
 * Solves one hue and chroma at any requested tone, keeping each solved colour in the palette
 * object, and measures or reaches contrast between tones. The contrast functions all end in one
 * formula on luminance Y, so tones and colours are first converted to Y.
 */
#include "app/color/tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace brisel::color {

TonalPalette TonalPalette::fromArgb(Argb argb) {
    const auto h = Hct::fromArgb(argb);
    return {h.hue(), h.chroma()};
}

Argb TonalPalette::tone(double tone) const {
    tone = std::clamp(tone, 0.0, 100.0);
    // Looked up after clamping, so 120 and 100 share one entry.
    const auto it = cache_.find(tone);
    if (it != cache_.end()) return it->second;
    const Argb argb = solveToArgb(hue_, chroma_, tone);
    cache_.emplace(tone, argb);
    return argb;
}

double contrastOfY(double y1, double y2) {
    const double lighter = std::max(y1, y2);
    const double darker = std::min(y1, y2);
    // White on black gives (100 + 5) / (0 + 5) = 21, the highest ratio.
    return (lighter + 5.0) / (darker + 5.0);
}

double contrastOfTones(double tone1, double tone2) {
    return contrastOfY(yFromLstar(std::clamp(tone1, 0.0, 100.0)), yFromLstar(std::clamp(tone2, 0.0, 100.0)));
}

double contrastOf(Argb a, Argb b) { return contrastOfY(xyzFromArgb(a).y, xyzFromArgb(b).y); }

double toneWithContrast(double background, double preferred, double ratio) {
    if (contrastOfTones(background, preferred) >= ratio) return preferred;
    // Rounding to 8-bit channels moves a tone by a few tenths: aim slightly past.
    constexpr double kMargin = 0.5;
    const double bgY = yFromLstar(std::clamp(background, 0.0, 100.0));
    // The contrast formula solved for the other Y. With bgY 0 and ratio 4.5, lighterY is 17.5 and
    // darkerY about -3.9, so only the lighter side exists; -1 marks the missing one.
    const double lighterY = ratio * (bgY + 5.0) - 5.0;
    const double darkerY = (bgY + 5.0) / ratio - 5.0;
    const double lighter = lighterY <= 100.0 ? std::min(100.0, lstarFromY(lighterY) + kMargin) : -1.0;
    const double darker = darkerY >= 0.0 ? std::max(0.0, lstarFromY(darkerY) - kMargin) : -1.0;
    const bool preferLighter = preferred > background;
    if (preferLighter && lighter >= 0) return lighter;
    if (!preferLighter && darker >= 0) return darker;
    if (lighter >= 0) return lighter;
    if (darker >= 0) return darker;
    return contrastOfTones(background, 100.0) >= contrastOfTones(background, 0.0) ? 100.0 : 0.0;
}

}  // namespace brisel::color
