#pragma once

// The object behind the core controller: it builds everything that runs the
// proxy core (per-run pipe name, launchers and their resolver, lifecycle,
// transport binding, RPC client), passes start, restart and close through,
// carries every core call to the RPC client, and turns a lost core session
// into a crash event. The program's one is made by AppServices.

#include "app/common/async/future.h"
#include "app/common/constants.h"
#include "app/core/core_handler.h"
#include "app/core/core_method.h"
#include "app/core/core_rpc_client.h"
#include "app/core/desktop/core_lifecycle.h"
#include "app/core/desktop/helper_client.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace brisel {

// Where the service's events go: the arguments of every "message" call of the
// core, and the data of each crash event the client raises itself.
struct CoreServiceHooks {
    CoreRpcClient::MessageSink onMessage;
    std::function<void(const QString& data)> onCrash;
};

// Everything the graph is built from; the defaults are the running program's.
struct CoreServiceSetup {
    QString pipeName;                       // empty: the per-run pipe name (corePipeName)
    QString corePath;                       // empty: the core next to the program
    HelperServiceClient* helper = nullptr;  // null: the installed client
    DesktopCoreTimeouts timeouts;
    CoreRpcTimings rpcTimings;
    std::optional<IpcBridgeCalls> bridgeCalls;  // absent: the installed bridge
    CoreServiceHooks hooks;
};

class CoreService : public QObject {
    Q_OBJECT
  public:
    // Builds the graph from `setup`.
    static std::unique_ptr<CoreService> create(CoreServiceSetup setup);

    // The installed service (see app/common/service_slot.h).
    static CoreService& instance();

    // Hooks that hand the core's events and the crash events to the
    // installed core event manager.
    static CoreServiceHooks eventManagerHooks();

    ~CoreService() override;

    Future<CoreLifecycleResult> start() { return lifecycle_->start(); }
    Future<CoreLifecycleResult> restart() { return lifecycle_->restart(); }
    // Closes the lifecycle, then the RPC client; every call returns the first
    // call's future.
    Future<CoreLifecycleResult> close();

    QCoro::Task<std::optional<Json>> invokeMethod(
        CoreMethod method, std::optional<Json> arguments = std::nullopt,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt,
        CoreResultKind expect = CoreResultKind::any) {
        return rpc_->invoke(method, std::move(arguments), timeout, expect);
    }

    DesktopCoreLifecycle& lifecycle() const { return *lifecycle_; }
    CoreRpcClient& rpc() const { return *rpc_; }
    const QString& pipeName() const { return pipeName_; }

  private:
    CoreService(QString pipeName, std::unique_ptr<DesktopCoreLifecycle> lifecycle, CoreRpcTimings rpcTimings,
                CoreServiceHooks hooks);
    QCoro::Task<CoreLifecycleResult> runClose();

    QString pipeName_;
    std::unique_ptr<DesktopCoreLifecycle> lifecycle_;
    std::unique_ptr<CoreRpcClient> rpc_;
    QMetaObject::Connection crashSubscription_;
    std::optional<Future<CoreLifecycleResult>> closing_;
};

// The service as the controller's handler and lifecycle: the production
// wiring of CoreController.
class CoreServiceHandler final : public CoreHandlerInterface, public CoreLifecycleControl {
  public:
    explicit CoreServiceHandler(CoreService& service) : service_(service) {}

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultKind expect) override {
        return service_.invokeMethod(method, std::move(arguments), timeout, expect);
    }
    QCoro::Task<CoreLifecycleResult> start() override;
    QCoro::Task<CoreLifecycleResult> restart() override;
    QCoro::Task<CoreLifecycleResult> close() override;

  private:
    CoreService& service_;
};

}  // namespace brisel
