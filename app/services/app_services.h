#pragma once

// The owner of the process-wide services. `brisel_app_main` builds one right
// after the Qt application object and lets it go before that object goes;
// tests build their own (or only the parts they need, see
// app/common/service_slot.h).
//
// Made and installed in this order, destroyed in reverse:
//   1. the shared tools (CommonServices: file layout, ids, order keys,
//      utilities, the client's log, debouncer, throttler, YAML writer)
//   2. data protection (the per-user key)
//   3. localization (installs its translator in the application)
//   4. the database (its worker thread; the file opens on first use)
//   5. the helper service client
//   6. the core event manager
//   7. the IPC bridge (loaded by `init`, not here)
//   8. the core service (lifecycle, transports, RPC client) over 5, 6 and 7
//   9. the core controller over 8 and the file layout
//  10. the plugin channels
// Before anything goes, the destructor waits for the shared worker pool, so
// no worker still holds a service it reached through an accessor.

#include "app/common/common_services.h"
#include "app/common/crypto/data_protection.h"
#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_event_manager.h"
#include "app/core/desktop/core_service.h"
#include "app/core/desktop/helper_client.h"
#include "app/database/database.h"
#include "app/l10n/localization.h"
#include "app/plugins/plugin_channel.h"
#include "ipc_bridge/binding/ipc_bridge.h"

#include <memory>
#include <optional>

namespace brisel {

struct AppServicesSetup {
    // Absent: the platform's folders.
    std::optional<AppPath::Locations> locations;
    // Absent: DataProtection::defaultKeyFile().
    std::optional<std::filesystem::path> keyFile;
    HelperServiceClientOptions helper;
    // The core service's pipe name, core path and timings; its helper
    // client, bridge and hooks are always the owner's.
    CoreServiceSetup core;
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

  private:
    CommonServices common_;
    Installed<DataProtection> dataProtection_;
    Installed<Localization> localization_;
    Installed<db::Database> database_;
    Installed<HelperServiceClient> helperClient_;
    Installed<CoreEventManager> coreEvents_;
    Installed<IpcBridge> ipcBridge_;
    Installed<CoreService> coreService_;
    std::unique_ptr<CoreServiceHandler> coreHandler_;
    Installed<CoreController> coreController_;
    Installed<PluginChannels> pluginChannels_;
};

}  // namespace brisel
