/*
 * Builds the process-wide services, handing each one the earlier services it needs. Small helpers
 * first adjust the caller's setup: they put in the owned helper client, fill defaults the caller
 * left out and supply callbacks that reach a service when called. The member initializers do all
 * the construction.
 */
#include "app/services/app_services.h"

#include <QThreadPool>

namespace brisel {
namespace {

CoreServiceSetup coreSetup(CoreServiceSetup setup, HelperServiceClient& helper) {
    // Overwrites whatever the caller set in these fields, so the core service shares one helper
    // client with System.
    setup.helper = &helper;
    setup.bridgeCalls.reset();
    setup.hooks = CoreService::eventManagerHooks();
    return setup;
}

SystemOptions systemOptions(SystemOptions options) {
    if (options.helperPath.isEmpty()) options.helperPath = appPath().helperPath();
    return options;
}

SystemHooks systemHooks(HelperServiceClient& helper) {
    SystemHooks hooks;
    // Captured by reference: `helperClient_` is declared before `system_`, so it is destroyed
    // after it.
    hooks.readiness = [&helper](bool logFailure, std::optional<std::chrono::milliseconds> timeout) {
        return helper.readiness(logFailure, timeout);
    };
    return hooks;
}

// The account requests carry the installed global state's package version,
// empty texts while there is none.
AccountServicesSetup accountSetup(AccountServicesSetup setup) {
    if (!setup.packageInfo) {
        setup.packageInfo = [] {
            // Looked up on each call, because the account layer is built before the global state.
            const GlobalState* state = ServiceSlot<GlobalState>::get();
            if (state == nullptr) {
                return std::pair<QString, QString>{};
            }
            return std::pair<QString, QString>{state->packageInfo().version,
                                               state->packageInfo().buildNumber};
        };
    }
    return setup;
}

}  // namespace

// Initializers run in the header's declaration order, not this list's; members left out here, such
// as `globalState_`, are default-built in their turn, ready for later ones.
AppServices::AppServices(AppServicesSetup setup)
    : common_(std::move(setup.locations)),
      dataProtection_(setup.keyFile ? *setup.keyFile : DataProtection::defaultKeyFile()),
      preferences_(appPath().preferencesPath()),
      request_(
          RequestOptions{.endpoints = setup.endpoints ? std::move(setup.endpoints) : Endpoints::defaults()}),
      database_(db::Database::Options{appPath().homeDirPath().toStdString(), false}),
      migrationStore_(*preferences_, *database_),
      migration_(migrationStore_, appPath().homeDirPath()),
      helperClient_(std::move(setup.helper)),
      system_(systemOptions(std::move(setup.system)), systemHooks(*helperClient_)),
      coreService_(CoreService::create(coreSetup(std::move(setup.core), *helperClient_))),
      coreHandler_(std::make_unique<CoreServiceHandler>(*coreService_)),
      coreController_(*coreHandler_, appPath(), coreHandler_.get()),
      profileFiles_(*coreController_, *request_, appPath()),
      account_(*preferences_, *dataProtection_, *request_->options().endpoints,
               accountSetup(std::move(setup.account))),
      browser_([] {
          BrowserEnvironmentHooks hooks;
          hooks.offTheRecordFallback = true;
          return hooks;
      }()),
      reLoginDialog_(std::make_unique<BrokerReLoginDialogHost>(globalState_->dialogs(), account_->session())),
      store_(std::make_unique<Store>(*globalState_)) {}

// The body runs while all members are still alive, and waits without a time limit.
AppServices::~AppServices() { QThreadPool::globalInstance()->waitForDone(); }

}  // namespace brisel
