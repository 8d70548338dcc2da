#include "app/managers/theme_manager.h"

#include <algorithm>

namespace brisel {

double effectiveTextScale(const TextScale& setting, double platformFactor) {
    const double scale = setting.enable ? setting.scale : platformFactor;
    return std::clamp(scale, 0.8, 1.4);
}

double effectiveTopPadding(double topPadding, double viewHeight) {
    return topPadding > viewHeight * 0.3 ? 20.0 : topPadding;
}

}  // namespace brisel
