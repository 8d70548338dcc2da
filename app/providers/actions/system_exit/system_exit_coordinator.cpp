/*
 * Runs the exit steps one after another and makes sure the ending step is started at most once, by
 * the run or by the watchdog. exit() starts the coroutine `run` and stores its future in the
 * shared State, which later callers join. Failures are collected in `firstError` rather than
 * stopping the sequence, and are rethrown after the ending step has been awaited.
 */
#include "app/providers/actions/system_exit/system_exit_coordinator.h"

#include <QTimer>

#include <exception>
#include <optional>

namespace brisel {

struct SystemExitCoordinator::State {
    Steps steps;
    std::chrono::milliseconds watchdogTimeout;
    std::optional<Future<Unit>> exitFuture;
    std::optional<Future<Unit>> exitApplicationFuture;
    std::unique_ptr<QTimer> watchdog;

    Future<Unit> exitApplicationOnce() {
        if (!exitApplicationFuture) {
            try {
                exitApplicationFuture = futureOf(steps.exitApplication());
            } catch (...) {
                // A step that throws at once, such as an empty std::function, becomes a failed
                // future. It is stored like a good one, so the step is not tried again.
                exitApplicationFuture = Future<Unit>::failed(std::current_exception());
            }
        }
        return *exitApplicationFuture;
    }

    void cancelWatchdog() {
        if (watchdog) {
            watchdog->stop();
        }
    }
};

namespace {

// Runs `step`; its failure is kept in `firstError` when none was kept yet.
QCoro::Task<void> guarded(const SystemExitCoordinator::Step& step, std::exception_ptr& firstError) {
    try {
        if (step) {
            co_await step();
        }
    } catch (...) {
        // Only the earliest failure is kept: if the clean-up and the core's close both fail, the
        // callers get the clean-up's.
        if (!firstError) {
            firstError = std::current_exception();
        }
    }
}

QCoro::Task<void> guardedFuture(Future<Unit> future, std::exception_ptr& firstError) {
    try {
        co_await future;
    } catch (...) {
        if (!firstError) {
            firstError = std::current_exception();
        }
    }
}

QCoro::Task<void> run(std::shared_ptr<SystemExitCoordinator::State> state,
                      SystemExitCoordinator::Step cleanup) {
    std::exception_ptr firstError;
    std::exception_ptr outside;
    try {
        state->watchdog = std::make_unique<QTimer>();
        state->watchdog->setSingleShot(true);
        state->watchdog->setTimerType(Qt::PreciseTimer);
        // The state owns the timer, so a strong pointer in the timer's callback would be a cycle
        // that keeps both alive.
        std::weak_ptr<SystemExitCoordinator::State> weak = state;
        QObject::connect(state->watchdog.get(), &QTimer::timeout, [weak] {
            if (auto alive = weak.lock()) {
                // Its failure is of no interest: the process is to end.
                alive->exitApplicationOnce();
            }
        });
        // One timeout covers the three steps together. With 3000 ms, a clean-up of 2000 ms leaves
        // 1000 ms for the window and the core.
        state->watchdog->start(state->watchdogTimeout);

        co_await guarded(cleanup, firstError);
        co_await guarded(state->steps.closeWindow, firstError);
        co_await guarded(state->steps.closeCore, firstError);
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is carried out of it
        // and the ending step is awaited below.
        outside = std::current_exception();
    }
    state->cancelWatchdog();
    if (outside) {
        std::exception_ptr ignored;
        co_await guardedFuture(state->exitApplicationOnce(), ignored);
        std::rethrow_exception(outside);
    }
    // If the watchdog fired first, this joins the future it stored instead of ending the process a
    // second time.
    co_await guardedFuture(state->exitApplicationOnce(), firstError);
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

}  // namespace

SystemExitCoordinator::SystemExitCoordinator(Steps steps, std::chrono::milliseconds watchdogTimeout)
    : state_(std::make_shared<State>()) {
    state_->steps = std::move(steps);
    state_->watchdogTimeout = watchdogTimeout;
}

// A run in progress keeps the state alive; the watchdog goes with the state.
SystemExitCoordinator::~SystemExitCoordinator() = default;

Future<Unit> SystemExitCoordinator::exit(Step cleanup) {
    if (!state_->exitFuture) {
        state_->exitFuture = futureOf(run(state_, std::move(cleanup)));
    }
    return *state_->exitFuture;
}

bool SystemExitCoordinator::isExiting() const { return state_->exitFuture.has_value(); }

std::chrono::milliseconds SystemExitCoordinator::watchdogTimeout() const { return state_->watchdogTimeout; }

}  // namespace brisel
