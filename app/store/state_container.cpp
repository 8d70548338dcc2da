#include "app/store/state_container.h"

namespace brisel {

StateContainer::StateContainer(const AppState& seed, const Config& settings, db::Database& database,
                               StateContainerHooks hooks)
    : transient_(seed, std::move(hooks.transient)), settings_(settings), database_(database) {
    if (hooks.saveSettings) {
        saver_ = std::make_unique<SettingsSaver>(settings_.config, std::move(hooks.saveSettings));
    }
}

StateContainer::~StateContainer() = default;

}  // namespace brisel
