#include "app/store/state_container.h"

namespace brisel {

StateContainer::StateContainer(const AppState& seed, const Config& settings, db::Database& database,
                               StateContainerHooks hooks)
    : transient_(seed, std::move(hooks.transient)), settings_(settings), database_(database) {
    if (hooks.saveSettings) {
        saver_ = std::make_unique<SettingsSaver>(settings_.config, std::move(hooks.saveSettings));
    }
    // ---- derived cells and the setup road
    setupState_ = std::make_unique<SetupStateCells>(settings_, transient_, database_, database,
                                                    std::move(hooks.setupState));
    proxiesState_ = std::make_unique<ProxiesStateCells>(settings_, transient_, *setupState_);
    viewState_ = std::make_unique<ViewStateCells>(settings_, transient_, database_.profiles(), *setupState_,
                                                  *proxiesState_, std::move(hooks.appearance));
    // ---- end of derived cells and the setup road
}

StateContainer::~StateContainer() = default;

}  // namespace brisel
