#pragma once

// Starting the core once at start-up, initialising a freshly started core,
// and restarting it on request. Requests made while a restart runs share it:
// however many arrive, the core process restarts once, and requests made
// while the configuration is being applied again cause one more pass of
// re-application, not another restart. After a restart the proxy comes back
// as it was: running with a fresh push, or stopped with a forced setup.

#include "app/common/async/future.h"
#include "app/core/core_controller.h"
#include "app/enum/enum.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace brisel {

class SetupAction;

struct CoreActionPorts {
    std::function<void(CoreStatus)> setCoreStatus;
    std::function<void(const QString&)> notify;
    // The system version handed to the core's initialisation.
    std::function<std::int64_t()> version;
    // Whether the proxy runs.
    std::function<bool()> isStart;
    // The groups fetched again from an initialised core.
    std::function<QCoro::Task<void>()> updateGroups;
};

class CoreAction {
  public:
    CoreAction(CoreController& core, SetupAction& setup, CoreActionPorts ports);

    // Never fails: a failure leaves the core disconnected and is shown.
    QCoro::Task<void> startCore();
    QCoro::Task<void> initCore();
    // The running restart's future, or a new restart's.
    Future<Unit> restartCore();
    QCoro::Task<void> restartLifecycle();

    int restartRequestCount() const { return restartRequestCount_; }
    bool restarting() const { return restartFuture_.has_value(); }

  private:
    QCoro::Task<void> runRestartWorker();

    CoreController& core_;
    SetupAction& setup_;
    CoreActionPorts ports_;
    int restartRequestCount_ = 0;
    std::optional<Future<Unit>> restartFuture_;
};

}  // namespace brisel
