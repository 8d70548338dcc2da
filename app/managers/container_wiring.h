#pragma once

// What the core and application-state managers take from the state
// container: the actions behind their ports, and the cells whose changes
// they act on. The shell and the tests wire the managers through these, so a
// reaction the container can answer is never left without its action or its
// listener.

namespace brisel {

class AppStateManager;
class CoreManager;
class StateContainer;
struct AppStateManagerPort;
struct CoreManagerPort;

// Logs, requests and delays into their cells, the core status, the updating
// flags (the container's own, which the actions share), the group refresh,
// the full setup and the live-settings push.
void fillCoreManagerPort(CoreManagerPort& port, StateContainer& container);
// A change of the live settings (`updateParams`) debounces one update of the
// running core; a change of the current profile id runs a full setup after
// the next turn; the core status leaving `connected` ends the geo updates
// the core reported. None fires at creation.
void followContainer(CoreManager& manager, StateContainer& container);

// The address check (the check itself, and the one after a resume), the
// group refresh and the platform brightness read into its cell.
void fillAppStateManagerPort(AppStateManagerPort& port, StateContainer& container);
// A change of `needUpdateGroups` (the proxies page shown, the sort counter,
// the sort order) refreshes the groups; a change of `checkIp` starts the
// address check when the client is initialised and the dashboard shows the
// network-detection card.
void followContainer(AppStateManager& manager, StateContainer& container);

}  // namespace brisel
