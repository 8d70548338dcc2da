#pragma once

// The owner of the process-wide services. `brisel_app_main` builds one right
// after the Qt application object and lets it go before that object goes;
// tests build their own (or only the parts they need, see
// app/common/service_slot.h).
//
// Made and installed in this order, destroyed in reverse:
//   1. the shared tools (CommonServices: file layout, the run's constants,
//      text scale, ids, order keys, utilities, the client's log, debouncer,
//      throttler, YAML writer)
//   2. data protection (the per-user key)
//   3. the preferences store (the file is read on first use)
//   4. localization (installs its translator in the application and holds
//      the UI thread's message state)
//   5. outgoing HTTP: the network context, the application's proxy factory,
//      the request client over the start's endpoints
//   6. the database (its worker thread; the file opens on first use)
//   7. the migration over 3 and 6
//   8. the helper service client, and the platform questions with the
//      helper's installation (System) over it
//   9. the core event manager
//  10. the IPC bridge (loaded by `init`, not here)
//  11. the core service (lifecycle, transports, RPC client) over 8, 9 and 10
//  12. the core controller over 11 and the file layout
//  13. the profile files over 12, 5 and the file layout
//  14. the plugin channels
//  15. the account layer (cookie store, session, discovery, account client,
//      API) over 2, 3 and the start's endpoints
//  16. the global state (dialogs, notifiers, start-up), the re-login dialog
//      on its dialog broker (the account headers carry its package
//      version), and the views' Store
// Before anything goes, the destructor waits for the shared worker pool, so
// no worker still holds a service it reached through an accessor.

#include "app/common/common_services.h"
#include "app/common/crypto/data_protection.h"
#include "app/common/service_slot.h"
#include "app/common/system.h"
#include "app/core/core_controller.h"
#include "app/core/core_event_manager.h"
#include "app/core/desktop/core_service.h"
#include "app/core/desktop/helper_client.h"
#include "app/custom/service/account_services.h"
#include "app/custom/service/relogin_dialog.h"
#include "app/database/database.h"
#include "app/l10n/localization.h"
#include "app/migration/migration.h"
#include "app/net/endpoints.h"
#include "app/net/http_client.h"
#include "app/net/network_context.h"
#include "app/net/request.h"
#include "app/plugins/plugin_channel.h"
#include "app/prefs/preferences.h"
#include "app/profile_io/profile_files.h"
#include "app/store/global_state.h"
#include "app/store/store.h"
#include "ipc_bridge/binding/ipc_bridge.h"

#include <memory>
#include <optional>

namespace brisel {

struct AppServicesSetup {
    // Absent: the platform's folders.
    std::optional<AppPath::Locations> locations;
    // Absent: DataProtection::defaultKeyFile().
    std::optional<std::filesystem::path> keyFile;
    // Absent: Endpoints::defaults().
    std::optional<Endpoints> endpoints;
    HelperServiceClientOptions helper;
    // The elevation command and the wait after an installation; the
    // helper's path is the program folder's unless given.
    SystemOptions system;
    // The core service's pipe name, core path and timings; its helper
    // client, bridge and hooks are always the owner's.
    CoreServiceSetup core;
    AccountServicesSetup account;
};

class AppServices {
  public:
    explicit AppServices(AppServicesSetup setup = {});
    ~AppServices();

    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    db::Database& database() const { return *database_; }
    IpcBridge& ipcBridge() const { return *ipcBridge_; }
    CoreService& coreService() const { return *coreService_; }
    CoreController& coreController() const { return *coreController_; }
    AccountServices& account() const { return *account_; }
    GlobalState& globalState() const { return *globalState_; }
    // The window's navigator fills its navigation hook.
    BrokerReLoginDialogHost& reLoginDialog() const { return *reLoginDialog_; }
    Store& store() const { return *store_; }

  private:
    CommonServices common_;
    Installed<DataProtection> dataProtection_;
    Installed<Preferences> preferences_;
    Installed<Localization> localization_;
    Installed<NetworkContextStore> networkContext_;
    InstalledHttpOverrides httpOverrides_;
    Installed<Request> request_;
    Installed<db::Database> database_;
    AppMigrationStore migrationStore_;
    Installed<Migration> migration_;
    Installed<HelperServiceClient> helperClient_;
    Installed<System> system_;
    Installed<CoreEventManager> coreEvents_;
    Installed<IpcBridge> ipcBridge_;
    Installed<CoreService> coreService_;
    std::unique_ptr<CoreServiceHandler> coreHandler_;
    Installed<CoreController> coreController_;
    Installed<ProfileFiles> profileFiles_;
    Installed<PluginChannels> pluginChannels_;
    Installed<AccountServices> account_;
    Installed<GlobalState> globalState_;
    std::unique_ptr<BrokerReLoginDialogHost> reLoginDialog_;
    std::unique_ptr<Store> store_;
};

}  // namespace brisel
