// One core call through the whole stack: RPC client, binding, transport, the
// IPC bridge library and its socket, the stand-in core and back. Reports the
// median and 99th-percentile latency and the calls per second with 1 and 16
// calls in flight.

#include "app/common/common_services.h"
#include "app/core/core_rpc_client.h"
#include "app/core/desktop/desktop_core_records.h"
#include "bench/bench_core_support.h"
#include "tests/support/build_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace brisel {
namespace {

using namespace std::chrono_literals;

using bench::spinUntil;

// A running stand-in core connected to a fresh pipe.
struct CoreRoad {
    CoreRoad() {
        const QString pipe = QStringLiteral(R"(\\.\pipe\BriselCore_)") + createCoreSessionId();
        binding = std::make_unique<DesktopCoreTransportBinding>(std::make_shared<IPCCoreTransport>(pipe));
        client = std::make_unique<CoreRpcClient>(*binding, [](const Json&) {});
        auto opened = futureOf(binding->open());
        spinUntil([&] { return opened.isCompleted(); }, 10s);
        opened.result();
        core.start(brisel::test::programPath("/OmbrixCore"), {pipe});
        auto connected = futureOf(binding->waitUntilConnected(10s));
        spinUntil([&] { return connected.isCompleted(); }, 15s);
        connected.result();
    }
    ~CoreRoad() {
        futureOf(client->close());
        futureOf(binding->close());
        core.kill();
        core.waitForFinished(5000);
    }

    QProcess core;
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
};

std::unique_ptr<CoreRoad> gRoad;

CoreRoad& road() {
    if (!gRoad) {
        gRoad = std::make_unique<CoreRoad>();
    }
    return *gRoad;
}

// `lanes` coroutines each make calls one after another until `total` calls
// are done; every call's latency is recorded.
QCoro::Task<void> lane(CoreRpcClient& client, int& remaining, std::vector<double>& latencies, int& running,
                       QEventLoop& loop) {
    while (remaining > 0) {
        --remaining;
        QElapsedTimer watch;
        watch.start();
        co_await client.invoke(CoreMethod::getIsInit, std::nullopt, std::nullopt, CoreResultKind::boolean);
        latencies.push_back(static_cast<double>(watch.nsecsElapsed()) / 1000.0);
    }
    if (--running == 0) {
        loop.quit();
    }
}

void BM_CoreRoundTrip(benchmark::State& state) {
    const int lanes = static_cast<int>(state.range(0));
    constexpr int kCalls = 20000;
    CoreRoad& r = road();
    std::vector<double> latencies;
    double seconds = 0;
    for (auto _ : state) {
        latencies.clear();
        latencies.reserve(kCalls);
        int remaining = kCalls;
        int running = lanes;
        QElapsedTimer watch;
        watch.start();
        // The loop sleeps until the next frame arrives, as the application's does.
        QEventLoop loop;
        for (int i = 0; i < lanes; ++i) {
            lane(*r.client, remaining, latencies, running, loop);
        }
        if (running > 0) {
            loop.exec();
        }
        seconds = static_cast<double>(watch.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.at(static_cast<std::size_t>(q * (latencies.size() - 1)));
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["calls_per_s"] = static_cast<double>(latencies.size()) / seconds;
}
BENCHMARK(BM_CoreRoundTrip)
    ->Arg(1)
    ->Arg(16)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

void closeRoad() { gRoad.reset(); }

}  // namespace brisel

int main(int argc, char** argv) { return brisel::bench::runCoreBenchmarks(argc, argv, brisel::closeRoad); }
