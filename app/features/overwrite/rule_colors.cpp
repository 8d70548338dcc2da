#include "app/features/overwrite/rule_colors.h"

#include "app/color/harmonize.h"

namespace brisel::overwrite {

namespace {

constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kOrange = 0xFFFF9800;

}  // namespace

QColor RuleColors::harmonized(const QColor& design, const QColor& source) const {
    return QColor::fromRgba(color::harmonize(design.rgba(), source.rgba()));
}

QColor RuleColors::statusColor(const QString& status, const QColor& primary, const QColor& tertiary,
                               const QColor& error) const {
    if (status == QLatin1String("direct")) return harmonized(QColor::fromRgba(kGreen), primary);
    if (status == QLatin1String("reject")) return harmonized(QColor::fromRgba(kOrange), primary);
    if (status == QLatin1String("invalid")) return error;
    return tertiary;
}

}  // namespace brisel::overwrite
