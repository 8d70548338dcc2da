#pragma once

// HCT: CAM16 hue and chroma with CIE L* as tone. Changing the tone of a
// colour keeps its hue and as much of its chroma as sRGB can show.

#include "app/color/cam16.h"

namespace brisel::color {

class Hct {
  public:
    // The sRGB colour nearest to the request: the tone and hue as asked,
    // the chroma reduced to the largest one in gamut when it cannot be met.
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(Argb argb);

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }
    Argb toArgb() const { return argb_; }

  private:
    double hue_ = 0;
    double chroma_ = 0;
    double tone_ = 0;
    Argb argb_ = 0xFF000000u;
};

// The solver behind Hct::from.
Argb solveToArgb(double hue, double chroma, double tone);

}  // namespace brisel::color
