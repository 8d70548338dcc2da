#pragma once

// The client's orderly exit: a clean-up, the window's close and the core's
// close run once, one after another, and then the step that ends the
// process. Every caller of exit() joins the one run. A watchdog ends the
// process when the steps have not finished in time, and the ending step
// runs at most once whichever path reaches it first.
//
// A failing step does not stop the run: the first failure is kept and
// raised to the callers only if the process is still alive after the
// ending step.

#include "app/common/async/future.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace brisel {

class SystemExitCoordinator {
  public:
    using Step = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::milliseconds kWatchdogTimeout{3000};

    struct Steps {
        Step closeWindow;
        Step closeCore;
        // Ends the process (see endProcess); run at most once.
        Step exitApplication;
    };

    explicit SystemExitCoordinator(Steps steps, std::chrono::milliseconds watchdogTimeout = kWatchdogTimeout);
    ~SystemExitCoordinator();

    SystemExitCoordinator(const SystemExitCoordinator&) = delete;
    SystemExitCoordinator& operator=(const SystemExitCoordinator&) = delete;

    // Starts the run with `cleanup` as its first step, or joins the running
    // one (a later caller's `cleanup` is not used).
    Future<Unit> exit(Step cleanup);
    bool isExiting() const;

    std::chrono::milliseconds watchdogTimeout() const;

    // The run's state, shared with the run so it outlives the coordinator.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace brisel
