/*
 * Joins the two managers to the state container in both directions. The fill functions put calls
 * into the container behind a manager's port, and the followContainer overloads let changes of the
 * container's cells call the manager. CoreManager takes its port by value, so the port has to be
 * filled before the manager is built. The hooks hold references, so the container must outlive
 * their use.
 */
#include "app/managers/container_wiring.h"

#include "app/managers/app_state_manager.h"
#include "app/managers/core_manager.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/theme_action.h"
#include "app/providers/network_detection.h"
#include "app/store/state_container.h"

namespace brisel {

// Leaves showNotifier, reloadProvider, resumed and setLogStream as the caller set them.
void fillCoreManagerPort(CoreManagerPort& port, StateContainer& container) {
    TransientCells& cells = container.transient();
    port.addLog = [&cells](const Log& log) { cells.logs.add(log); };
    port.setDelay = [&cells](const Delay& delay) { cells.delayDataSource.setDelay(delay); };
    port.addRequest = [&cells](const TrackerInfo& request) { cells.requests.add(request); };
    port.coreStatus = [&cells] { return cells.coreStatus.value(); };
    port.setCoreStatus = [&cells](CoreStatus status) { cells.coreStatus.set(status); };
    // The action is looked up when the hook runs, not while the port is filled.
    port.updateGroupsDebounce = [&container] { container.proxiesAction().updateGroupsDebounce(); };
    port.fullSetup = [&container] { container.setupAction().fullSetup(); };
    port.updateConfigDebounce = [&container] { container.setupAction().updateConfigDebounce(); };
    port.setUpdating = container.updatingFlags().hook();
}

void followContainer(CoreManager& manager, StateContainer& container) {
    manager.followUpdateParams(container.setupState().updateParams);
    listen(container.settings().currentProfileId, &manager,
           [&manager](const std::optional<std::int64_t>&) { manager.onCurrentProfileChanged(); });
    // A status that onCrash sets through the port can come back here; onCoreGone then finds its
    // keys already taken and does nothing more.
    listen(container.transient().coreStatus, &manager,
           [&manager](CoreStatus status) { manager.onCoreStatusChanged(status); });
}

void fillAppStateManagerPort(AppStateManagerPort& port, StateContainer& container) {
    port.checkPermissions = [&container] { container.permissions().check(); };
    port.tryCheckIp = [&container] { container.setupAction().tryCheckIp(); };
    port.startCheck = [&container] { container.networkDetection().startCheck(); };
    port.updateGroupsDebounce = [&container] { container.proxiesAction().updateGroupsDebounce(); };
    port.updateBrightness = [&container] { container.themeAction().updateBrightness(); };
}

void followContainer(AppStateManager& manager, StateContainer& container) {
    listen(container.proxiesState().needUpdateGroups, &manager,
           [&manager](const auto&) { manager.onNeedUpdateGroupsChanged(); });
    // The second of the three values is not handed on; the manager gets the first and the third.
    listen(container.viewState().checkIp, &manager, [&manager](const VM3<bool, std::int64_t, bool>& check) {
        manager.onCheckIpChanged(check.a, check.c);
    });
}

}  // namespace brisel
