/*
 * Wires up the objects that run the core and turns their signals into hook calls.
 * CoreService::create fills the gaps in the setup, then builds launchers, resolver and lifecycle,
 * each handed to the next; the constructor puts the RPC client on the lifecycle's transport
 * binding and listens for failures. Closing runs once, lifecycle before RPC client, behind one
 * shared future. CoreServiceHandler awaits the service's futures to fit them to the controller's
 * task interface.
 */
#include "app/core/desktop/core_service.h"

#include "app/common/app_path.h"
#include "app/common/constants.h"
#include "app/common/service_slot.h"
#include "app/core/core_errors.h"
#include "app/core/core_event_manager.h"

namespace brisel {

// The event manager is looked up inside each lambda, when an event arrives, so the hooks can be
// made before a manager is installed.
CoreServiceHooks CoreService::eventManagerHooks() {
    CoreServiceHooks hooks;
    hooks.onMessage = [](const Json& arguments) {
        for (CoreEvent& event : coreEventsFromData(arguments)) {
            coreEventManager().sendEvent(std::move(event));
        }
    };
    hooks.onCrash = [](const QString& data) {
        CoreEvent event;
        event.type = CoreEventType::crash;
        event.data = Json(data.toStdString());
        coreEventManager().sendEvent(std::move(event));
    };
    return hooks;
}

std::unique_ptr<CoreService> CoreService::create(CoreServiceSetup setup) {
    const QString pipeName = setup.pipeName.isEmpty() ? corePipeName() : setup.pipeName;
    auto direct = std::make_shared<DirectCoreLauncher>(setup.corePath.isEmpty() ? appPath().corePath()
                                                                                : setup.corePath);
    HelperServiceClient* helperClient = setup.helper ? setup.helper : &helperServiceClient();
    auto helper = std::make_shared<HelperServiceLauncher>(*helperClient);
    // The readiness check captures the bare client pointer, so the client must outlive the
    // resolver.
    auto resolver = std::make_shared<HelperServiceLauncherResolver>(
        direct, helper, [helperClient] { return helperClient->readiness(); });
    const auto calls = setup.bridgeCalls;
    const auto openTimeout = setup.timeouts.transportOpen;
    // The factory holds copies, not references into `setup`, which ends with this function; each
    // transport it makes uses the same pipe name.
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
        resolver,
        [pipeName, calls, openTimeout] {
            return std::make_shared<IPCCoreTransport>(pipeName, calls, openTimeout);
        },
        setup.timeouts);
    // The constructor is private and so out of reach of make_unique.
    return std::unique_ptr<CoreService>(
        new CoreService(pipeName, std::move(lifecycle), setup.rpcTimings, std::move(setup.hooks)));
}

CoreService& CoreService::instance() { return ServiceSlot<CoreService>::require("CoreService::instance()"); }

CoreService::CoreService(QString pipeName, std::unique_ptr<DesktopCoreLifecycle> lifecycle,
                         CoreRpcTimings rpcTimings, CoreServiceHooks hooks)
    : pipeName_(std::move(pipeName)), lifecycle_(std::move(lifecycle)) {
    // rpc_ works on the binding owned by lifecycle_, which is declared earlier and therefore
    // destroyed later.
    rpc_ = std::make_unique<CoreRpcClient>(lifecycle_->binding(), hooks.onMessage, rpcTimings);
    crashSubscription_ =
        connect(lifecycle_.get(), &DesktopCoreLifecycle::failure, this,
                [onCrash = hooks.onCrash](const DesktopCoreFailure& failure) {
                    if (onCrash) {
                        onCrash(failure.cause() ? errorText(failure.cause()) : QStringLiteral("core done"));
                    }
                });
}

CoreService::~CoreService() { QObject::disconnect(crashSubscription_); }

Future<CoreLifecycleResult> CoreService::close() {
    if (!closing_) {
        closing_ = futureOf(runClose());
    }
    return *closing_;
}

QCoro::Task<CoreLifecycleResult> CoreService::runClose() {
    std::exception_ptr error;
    try {
        co_await lifecycle_->close();
    } catch (...) {
        // Held back so that the RPC client is closed even when the lifecycle fails to close, then
        // rethrown.
        error = std::current_exception();
    }
    co_await rpc_->close();
    QObject::disconnect(crashSubscription_);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return CoreLifecycleResult{};
}

QCoro::Task<CoreLifecycleResult> CoreServiceHandler::start() {
    auto starting = service_.start();
    co_return co_await starting;
}

QCoro::Task<CoreLifecycleResult> CoreServiceHandler::restart() {
    auto restarting = service_.restart();
    co_return co_await restarting;
}

QCoro::Task<CoreLifecycleResult> CoreServiceHandler::close() {
    auto closing = service_.close();
    co_return co_await closing;
}

}  // namespace brisel
