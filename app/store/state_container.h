#pragma once

// The owner of every state cell, built once by GlobalState::init from the
// start-up values, in this order: the transient cells from the seed of the
// transient state, the twelve settings cells from the stored settings
// document, the database-backed cells, and the delayed save of the joined
// settings document.

#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/models/app_state.h"
#include "app/models/settings.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/database_cells.h"
#include "app/providers/editor_scope.h"
#include "app/providers/proxies_state_cells.h"
#include "app/providers/settings_cells.h"
#include "app/providers/setup_state_cells.h"
#include "app/providers/transient_cells.h"
#include "app/providers/view_state_cells.h"

#include <functional>
#include <memory>

namespace brisel {

namespace db {
class Database;
}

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

struct StateContainerHooks {
    TransientHooks transient;
    // Writes the joined settings document; absent: nothing saves it.
    SettingsSaver::Write saveSettings;
    // What the derived cells reach outside: the core's parse of a profile,
    // the platform's seed colours.
    SetupStateHooks setupState;
    AppearanceSeeds appearance;
    SetupRoadHooks setupRoad;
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
    // Absent without a writer.
    SettingsSaver* settingsSaver() { return saver_.get(); }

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

  private:
    TransientCells transient_;
    SettingsCells settings_;
    DatabaseCells database_;
    std::unique_ptr<SettingsSaver> saver_;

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
};

}  // namespace brisel
