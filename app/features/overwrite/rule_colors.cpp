/*
 * Picks a rule row's target colour from its status text, blending two fixed colours with the
 * scheme and passing the others through unchanged.
 */
#include "app/features/overwrite/rule_colors.h"

#include "app/color/harmonize.h"

namespace brisel::overwrite {

namespace {

// Alpha comes first in a QRgb, so 0xFF makes both opaque.
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kOrange = 0xFFFF9800;

QColor harmonized(QRgb design, const QColor& source) {
    return QColor::fromRgba(color::harmonize(design, source.rgba()));
}

}  // namespace

QColor RuleColors::statusColor(const QString& status, const QColor& primary, const QColor& tertiary,
                               const QColor& error) const {
    if (status == QLatin1String("direct")) return harmonized(kGreen, primary);
    if (status == QLatin1String("reject")) return harmonized(kOrange, primary);
    if (status == QLatin1String("invalid")) return error;
    // "match", "valid" and unknown words all end here.
    return tertiary;
}

}  // namespace brisel::overwrite
