/*
 * Turns the text scale setting and the light colour scheme into one theme. Both cells call update,
 * which signals a changed scale first and then rebuilds the theme if it differs from what is
 * wanted.
 */
#include "app/managers/theme_manager.h"

#include "app/store/state_container.h"
#include "app/theme/view_utils.h"

#include <algorithm>

namespace brisel {

double effectiveTextScale(const TextScale& setting, double platformFactor) {
    // A stored 2.0 gives 1.4 when enabled; when disabled, a platform factor of 1.0 stays 1.0.
    const double scale = setting.enable ? setting.scale : platformFactor;
    return std::clamp(scale, 0.8, 1.4);
}

ViewThemeFollower::ViewThemeFollower(StateContainer& container, ThemeHelpers* theme, QObject* parent)
    : QObject(parent), container_(container), theme_(theme) {
    auto light = container_.viewState().genColorScheme.watch(ColorSchemeKey{});
    connect(light.get(), &CellBase::changed, this, &ViewThemeFollower::update);
    lightScheme_ = std::move(light);
    connect(&container_.settings().themeSetting, &CellBase::changed, this, &ViewThemeFollower::update);
    // Applies the present settings, as the connections above report later changes only.
    update();
}

ViewThemeFollower::~ViewThemeFollower() = default;

void ViewThemeFollower::update() {
    const double platform = 1.0;
    const double next = effectiveTextScale(container_.settings().themeSetting.value().textScale, platform);
    if (next != textScale_) {
        textScale_ = next;
        emit textScaleChanged();
    }
    if (theme_ == nullptr) return;
    const auto& light = static_cast<const DerivedCell<color::ColorScheme>&>(*lightScheme_);
    const color::ColorScheme scheme = light.value();
    if (theme_->textScale() != textScale_ || !(theme_->scheme() == scheme)) {
        theme_->rebuild(scheme, textScale_);
    }
}

}  // namespace brisel
