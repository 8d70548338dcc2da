#pragma once

// Number helpers: sizes that follow the text scale, short decimal texts.

#include <QString>

namespace brisel {

// The text scale of the current theme (1 until the theme manager sets it).
double currentTextScale();
void setCurrentTextScale(double scale);

struct NumExt {
    // n x (1 + (s - 1) / 2): sizes grow with half the text scaling.
    static double ap(double n, double scale = currentTextScale());
    // n x min(1, 1 + (s - 1) / 2): sizes shrink with a small scale, never grow.
    static double mAp(double n, double scale = currentTextScale());
    // One decimal, then trailing zeros and a trailing point removed.
    static QString fixed(double n);
};

}  // namespace brisel
