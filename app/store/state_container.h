#pragma once

// The owner of every state cell, built once by GlobalState::init from the
// start-up values, in this order: the transient cells from the seed of the
// transient state, the twelve settings cells from the stored settings
// document, the database-backed cells, and the delayed save of the joined
// settings document (the store action's).
//
// The actions live here too, each made on its first use and kept until the
// container goes (before the cells they reach).

#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/desktop/picker.h"
#include "app/enum/enum.h"
#include "app/models/app_state.h"
#include "app/models/settings.h"
#include "app/providers/actions/action_wiring.h"
#include "app/providers/actions/backup_action.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/geo_resource_action.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/actions/theme_action.h"
#include "app/providers/database_cells.h"
#include "app/providers/editor_scope.h"
#include "app/providers/network_detection.h"
#include "app/providers/proxies_state_cells.h"
#include "app/providers/settings_cells.h"
#include "app/providers/setup_state_cells.h"
#include "app/providers/transient_cells.h"
#include "app/providers/view_state_cells.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brisel {

namespace db {
class Database;
}

class Debouncer;
class ProfileFiles;
class Tray;
class WindowController;

// What the setup road (SetupAction, CoreAction) reaches beyond the cells.
// Every member may be absent; the defaults are the process-wide services.
struct SetupRoadHooks {
    // Default: the process-wide controller and file layout.
    CoreController* core = nullptr;
    const AppPath* paths = nullptr;
    SetupActionTimings timings;
    // A short notice to the user; absent: the log line alone.
    std::function<void(const QString&)> notify;
    // The downloads' user agent.
    std::function<std::string()> defaultUA;
    // Default: the installed System's authorisation; without one, TUN stays
    // unauthorised.
    std::function<QCoro::Task<AuthorizeCode>()> authorizeCore;
    // A profile whose file is missing downloaded again. Default: the
    // installed profile files; without them, nothing is downloaded.
    std::function<QCoro::Task<std::optional<Profile>>(Profile)> refreshProfile;
    // The core's groups fetched again (after a push, after a core start).
    std::function<QCoro::Task<void>()> updateGroups;
    // The traffic figures fetched again, each tick while running.
    std::function<void()> refreshTraffic;
    // No public address shown and no check running. Default: true.
    std::function<bool()> ipCheckNeeded;
};

// What the actions reach outside the cells. GlobalState fills the dialog,
// notifier and loading parts from its own services; the shell the desktop
// parts. Every member may be absent: the action then does without it (no
// window, no tray, no dialog shown).
struct ActionHooks {
    // Runs `work` under the loading flag `tag` (none: no flag); a failure is
    // logged under `title` and shown in a message box, never raised.
    std::function<QCoro::Task<void>(std::optional<LoadingTag> tag, QString title,
                                    std::function<QCoro::Task<void>()> work)>
        loadingRun;
    // A message box: how it ended.
    std::function<QCoro::Task<DialogChoice>(MessageRequest)> showMessage;
    // A short notice in the status overlay.
    std::function<void(const QString&)> notify;
    // Pops the navigation to its first page and opens the profiles page.
    std::function<void()> showProfilesPage;
    // Hands the release page to the system. Default (the global state's):
    // its one hand-off of outside addresses.
    std::function<void()> openReleasePage;
    std::shared_ptr<Picker> picker;

    // The desktop.
    WindowController* window = nullptr;
    Tray* tray = nullptr;
    std::function<bool()> trayAvailable;
    std::function<QCoro::Task<void>()> stopSystemProxy;
    // The tray's state. Default: the container's tray state cell.
    std::function<std::optional<TrayState>()> trayState;
    // Ends the process. Default: endProcess(0).
    std::function<void()> endProcess;

    // The setup's side: switching the proxy (with or without a forced
    // setup) and the silent re-application 600 ms later. Default: the
    // container's SetupAction.
    std::function<QCoro::Task<void>(bool running, bool initialize)> setRunning;
    std::function<void()> applyProfileDebounce;

    // Defaults: the setup road's controller and file layout, else the
    // process-wide ones; the process-wide debouncer and profile downloads;
    // the system clock.
    CoreController* core = nullptr;
    Debouncer* debouncer = nullptr;
    ProfileFiles* files = nullptr;
    const AppPath* paths = nullptr;
    std::function<DateTime()> now;
    // Default: request().checkIp.
    std::function<QCoro::Task<Result<IpInfo>>(std::shared_ptr<CancelToken>)> checkIp;
};

struct StateContainerHooks {
    TransientHooks transient;
    // Stores the joined settings document; answers the reason when the store
    // refused it. Absent: nothing saves it.
    std::function<std::optional<QString>(const Config&)> saveSettings;
    // What the derived cells reach outside: the core's parse of a profile,
    // the platform's seed colours.
    SetupStateHooks setupState;
    AppearanceSeeds appearance;
    SetupRoadHooks setupRoad;
    ActionHooks actions;
};

class StateContainer {
  public:
    StateContainer(const AppState& seed, const Config& settings, db::Database& database,
                   StateContainerHooks hooks = {});
    ~StateContainer();

    StateContainer(const StateContainer&) = delete;
    StateContainer& operator=(const StateContainer&) = delete;

    TransientCells& transient() { return transient_; }
    SettingsCells& settings() { return settings_; }
    DatabaseCells& databaseCells() { return database_; }
    Profiles& profiles() { return database_.profiles(); }

    // The settings document as its cells hold it.
    Config config() const { return settings_.config.value(); }

    // ---- derived cells and the setup road
    SetupStateCells& setupState() { return *setupState_; }
    ProxiesStateCells& proxiesState() { return *proxiesState_; }
    ViewStateCells& viewState() { return *viewState_; }
    // The root of the editors' scopes: provides no record.
    const EditorScope& editorScope() const { return editorScope_; }
    // Applying profiles and switching the proxy; made together with the
    // core action on the first use of either, their ports on the cells.
    SetupAction& setupAction();
    CoreAction& coreAction();
    SetupRoadHooks& setupRoadHooks() { return setupRoadHooks_; }
    // The start-up decision (apply the profile or switch on) is still due.
    bool initStatusPending() const { return initStatusPending_; }
    // ---- end of derived cells and the setup road

    // ---- the actions and the network detection

    // The profile whose id the settings hold; none without one.
    std::optional<Profile> currentProfile();
    // Whether the proxy runs (the running clock holds a value).
    bool isStart() const { return transient_.runTime.value().has_value(); }

    ProxiesAction& proxiesAction();
    ProfilesAction& profilesAction();
    CommonAction& commonAction();
    // Also the settings' save: every change of the joined document asks it
    // for a delayed save.
    StoreAction& storeAction();
    ThemeAction& themeAction();
    GeoResourceAction& geoResourceAction();
    SystemAction& systemAction();
    BackupAction& backupAction();
    NetworkDetection& networkDetection();
    // The permission checks of start-up and of each return to the
    // foreground; they settle the battery-optimisation cells.
    Permissions& permissions();

    ActionHooks& actionHooks() { return actionHooks_; }
    // The updating flags the actions and the core manager set and clear.
    UpdatingFlags& updatingFlags() { return updatingFlags_; }

  private:
    TransientCells transient_;
    SettingsCells settings_;
    DatabaseCells database_;

    // ---- derived cells and the setup road
    std::unique_ptr<SetupStateCells> setupState_;
    std::unique_ptr<ProxiesStateCells> proxiesState_;
    std::unique_ptr<ViewStateCells> viewState_;
    EditorScope editorScope_;
    SetupRoadHooks setupRoadHooks_;
    bool initStatusPending_ = true;
    std::unique_ptr<SetupAction> setupAction_;
    std::unique_ptr<CoreAction> coreAction_;
    void makeSetupRoad();
    SetupActionPorts setupPorts();
    CoreActionPorts corePorts();
    // ---- end of derived cells and the setup road

    // ---- the actions and the network detection
    // Declared after the cells: they go first.
    db::Database& databaseRef_;
    ActionHooks actionHooks_;
    std::function<std::optional<QString>(const Config&)> saveSettings_;
    UpdatingFlags updatingFlags_;
    std::unique_ptr<ProxiesAction> proxiesAction_;
    std::unique_ptr<ProfilesAction> profilesAction_;
    std::unique_ptr<CommonAction> commonAction_;
    std::unique_ptr<StoreAction> storeAction_;
    std::unique_ptr<ThemeAction> themeAction_;
    std::unique_ptr<GeoResourceAction> geoResourceAction_;
    std::unique_ptr<SystemAction> systemAction_;
    std::unique_ptr<BackupAction> backupAction_;
    std::unique_ptr<NetworkDetection> networkDetection_;
    std::unique_ptr<Permissions> permissions_;
    // The actions' core and file layout: their own hooks', else the setup
    // road's (none: the process-wide ones).
    CoreController* actionCore() const;
    const AppPath* actionPaths() const;
};

}  // namespace brisel
