#pragma once

// A tonal palette: one hue and chroma at every tone from 0 to 100.

#include "app/color/hct.h"

#include <map>

namespace brisel::color {

class TonalPalette {
  public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : hue_(sanitizeDegrees(hue)), chroma_(chroma) {}
    static TonalPalette fromArgb(Argb argb);

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    // tone in 0..100; solved once per tone and kept.
    Argb tone(double tone) const;

  private:
    double hue_ = 0;
    double chroma_ = 0;
    mutable std::map<double, Argb> cache_;
};

// Contrast of two luminances (Y, 0..100) as the ratio (lighter + 5) / (darker + 5).
double contrastOfY(double y1, double y2);
double contrastOfTones(double tone1, double tone2);
double contrastOf(Argb a, Argb b);
// The tone nearest to `preferred` reaching `ratio` against `background`:
// `preferred` itself when it does, else the lighter or darker tone that just
// reaches it (the side of `preferred` first), else the better extreme.
double toneWithContrast(double background, double preferred, double ratio);

}  // namespace brisel::color
