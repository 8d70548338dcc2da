/*
 * Drives the core through start, initialisation and restart, reporting progress through ports that
 * are skipped when unset. Both startCore and the restart worker report connecting, then connected,
 * and then call initCore. restartCore merges requests: the first launches runRestartWorker, while
 * later ones share restartFuture_ and just raise restartRequestCount_, which the worker compares
 * with what it has handled to decide on another setup pass. A failed start ends in startCore after
 * being shown, while a failed restart reaches the callers through the shared future.
 */
#include "app/providers/actions/core_action.h"

#include "app/common/common_print.h"
#include "app/core/core_errors.h"
#include "app/providers/actions/setup_action.h"

#include <exception>

namespace brisel {

CoreAction::CoreAction(CoreController& core, SetupAction& setup, CoreActionPorts ports)
    : core_(core), setup_(setup), ports_(std::move(ports)) {}

QCoro::Task<void> CoreAction::startCore() {
    if (ports_.setCoreStatus) ports_.setCoreStatus(CoreStatus::connecting);
    std::exception_ptr failure;
    try {
        auto starting = core_.start();
        co_await starting;
        if (ports_.setCoreStatus) ports_.setCoreStatus(CoreStatus::connected);
        auto initialising = initCore();
        co_await initialising;
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers initCore as well as the start, so a core that came up but threw while initialising
    // goes from connected back to disconnected.
    if (failure) {
        const QString reason = errorText(failure);
        commonPrint().log(QStringLiteral("startCore: ") + reason, LogLevel::error);
        if (ports_.setCoreStatus) ports_.setCoreStatus(CoreStatus::disconnected);
        if (ports_.notify) ports_.notify(reason);
    }
}

QCoro::Task<void> CoreAction::initCore() {
    auto asking = core_.isInit();
    const bool initialised = co_await asking;
    const std::int64_t version = ports_.version ? ports_.version() : 0;
    // A core that is already initialised is not given init again; its groups are fetched instead.
    if (initialised) {
        if (ports_.updateGroups) {
            auto refreshing = ports_.updateGroups();
            co_await refreshing;
        }
        co_return;
    }
    // A false result is logged and the call still ends normally; an exception goes on to the
    // caller.
    auto initialising = core_.init(version);
    const bool result = co_await initialising;
    commonPrint().log(QStringLiteral("init result: ") +
                      (result ? QStringLiteral("true") : QStringLiteral("false")));
}

Future<Unit> CoreAction::restartCore() {
    // Counted before the check below, so a request that joins a running restart is still seen by
    // the worker's loop.
    ++restartRequestCount_;
    if (restartFuture_) return *restartFuture_;
    // The future is stored before the worker can end, so a worker that ends
    // at once still clears it.
    Completer<Unit> done;
    restartFuture_ = done.future();
    auto worker = futureOf(runRestartWorker());
    worker.onCompleted([this, worker, done] {
        // Cleared before done settles, so a listener that calls restartCore from its callback gets
        // a new restart, not this finished one.
        restartFuture_.reset();
        if (worker.isFailed()) {
            done.fail(worker.error());
        } else {
            done.complete(Unit{});
        }
    });
    // Taken from done because restartFuture_ may already be empty here.
    return done.future();
}

QCoro::Task<void> CoreAction::restartLifecycle() {
    auto restarting = core_.restart();
    co_await restarting;
}

QCoro::Task<void> CoreAction::runRestartWorker() {
    if (ports_.setCoreStatus) ports_.setCoreStatus(CoreStatus::connecting);
    bool reapplying = false;
    std::exception_ptr failure;
    try {
        auto restarting = restartLifecycle();
        co_await restarting;
        if (ports_.setCoreStatus) ports_.setCoreStatus(CoreStatus::connected);
        auto initialising = initCore();
        co_await initialising;
        reapplying = true;
        int handled = 0;
        while (handled < restartRequestCount_) {
            // Read before the wait: with the count at 1, two requests arriving during the pass
            // make it 3, handled becomes 1, and one further pass covers both.
            const int seen = restartRequestCount_;
            if (ports_.isStart && ports_.isStart()) {
                auto resuming = setup_.resumeRunning();
                co_await resuming;
            } else {
                auto applying = setup_.runSetup(true, false);
                co_await applying;
            }
            handled = seen;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        commonPrint().log(QStringLiteral("restartCore: ") + errorText(failure), LogLevel::error);
        // A core that restarted and initialised stays connected when only
        // the re-application of the configuration failed.
        if (!reapplying && ports_.setCoreStatus) ports_.setCoreStatus(CoreStatus::disconnected);
        std::rethrow_exception(failure);
    }
}

}  // namespace brisel
