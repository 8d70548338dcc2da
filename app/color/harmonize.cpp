/*
 * Turns a colour's hue part of the way towards another's, working in HCT so that chroma and tone
 * are passed on unchanged, and reads the desktop's highlight colour.
 */
#include "app/color/harmonize.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace brisel::color {

// For hues in 0..360: 350 and 10 differ by 340, which folds to 180 - |340 - 180| = 20.
double differenceDegrees(double a, double b) { return 180.0 - std::abs(std::abs(a - b) - 180.0); }

double rotationDirection(double from, double to) { return sanitizeDegrees(to - from) <= 180.0 ? 1.0 : -1.0; }

Argb harmonize(Argb design, Argb source) {
    const Hct from = Hct::fromArgb(design);
    const Hct to = Hct::fromArgb(source);
    const double rotation = std::min(differenceDegrees(from.hue(), to.hue()) * 0.5, 15.0);
    const double hue = sanitizeDegrees(from.hue() + rotation * rotationDirection(from.hue(), to.hue()));
    return Hct::from(hue, from.chroma(), from.tone()).toArgb();
}

std::optional<Argb> platformHighlightColor() {
    // The palette needs a GUI application; the cast also yields null when no application exists.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QColor highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // Qt's own palette when no platform theme gives one.
    static const QColor builtIn(0x30, 0x8c, 0xc6);
    if (!highlight.isValid() || highlight == builtIn) return std::nullopt;
    return static_cast<Argb>(highlight.rgba()) | 0xFF000000u;
}

}  // namespace brisel::color
