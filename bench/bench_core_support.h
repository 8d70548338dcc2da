#pragma once

// What the benchmarks that drive the stand-in core share: waiting on the
// event loop for a condition or a result, and their main.

#include "app/common/async/future.h"
#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "bench/bench_support.h"
#include "ipc_bridge/binding/ipc_bridge.h"
#include "tests/support/build_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace brisel::bench {

// Runs the event loop until `done` holds or `limit` has passed; false on the
// latter. For conditions that no signal announces.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop until the future completes and hands back its result
// (or throws its error). The loop sleeps between events, so waiting takes no
// processor time from the core.
template <class T>
T await(Future<T> future, std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    if (!future.isCompleted()) {
        auto loop = std::make_shared<QEventLoop>();
        future.onCompleted([loop] { loop->quit(); });
        QTimer::singleShot(limit, loop.get(), [loop] { loop->exit(1); });
        if (!future.isCompleted() && loop->exec() != 0) {
            throw std::runtime_error("timed out");
        }
    }
    return future.result();
}

template <class T>
T await(QCoro::Task<T> task) {
    return await(futureOf(std::move(task)));
}

inline void await(QCoro::Task<void> task) { await(futureOf(std::move(task))); }

// The main of a benchmark over the core: the application, the common
// services and the IPC bridge, the benchmarks, then `closeFixture` (the
// fixture's processes end while the services still stand).
inline int runCoreBenchmarks(int argc, char** argv, void (*closeFixture)()) {
    QCoreApplication app(argc, argv);
    const CommonServices services;
    const Installed<IpcBridge> bridge;
    bridge->init(brisel::test::programPath("/") + IpcBridge::libraryFileName());
    benchmark::Initialize(&argc, argv);
    reportMachineLoad();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeFixture();
    return 0;
}

}  // namespace brisel::bench
