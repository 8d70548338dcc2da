#pragma once

// Colour harmonisation: a colour's hue turned part of the way towards a
// source colour's hue (half the difference, at most 15 degrees), keeping its
// chroma and tone, so fixed colours (rule marks, warnings) sit well in a
// generated scheme. And the platform's own seed colour on this desktop.

#include "app/color/hct.h"

#include <optional>

namespace brisel::color {

// The shorter angle between two hues, 0..180.
double differenceDegrees(double a, double b);
// +1 when `to` lies clockwise (increasing hue) within 180 degrees of `from`, else −1.
double rotationDirection(double from, double to);
// `design` with its hue moved towards `source`'s by min(difference / 2, 15).
Argb harmonize(Argb design, Argb source);

// The desktop palette's highlight colour when the platform theme sets one
// (Qt's built-in fallback counts as none).
std::optional<Argb> platformHighlightColor();

}  // namespace brisel::color
