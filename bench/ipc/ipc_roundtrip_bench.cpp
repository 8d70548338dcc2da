// Round trip of a small core method (getIsInit) from the UI thread through the
// bridge library to the stand-in core and back: median and 99th-percentile
// latency, and calls per second with 1 and 16 calls in flight.

#include "bench/bench_support.h"
#include "ipc_bridge/binding/ipc_bridge.h"
#include "tests/support/build_paths.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps a fixed number of getIsInit calls in flight and times each one from just before its send
// to the arrival of its answer. The link starts the pipe server, launches the core once the server
// is ready, and waits for the connection before any call is made. Answers are matched to their
// send times by id, and while refilling is on, a completed call immediately sends the next. The
// benchmark counts completions from the event loop, then drains what is left so that the next run
// starts with nothing pending.
struct CoreLink {
    brisel::IpcBridge bridge;
    std::unique_ptr<brisel::IpcFrameStream> stream;
    QProcess core;
    bool ready = false;
    bool connected = false;
    std::unordered_map<std::string, Clock::time_point> pending;
    std::vector<double> latenciesUs;
    std::size_t completed = 0;
    std::uint64_t nextId = 0;
    bool refill = false;  // every completed call is replaced at once

    bool start() {
        bridge.init(brisel::test::programPath("/") + brisel::IpcBridge::libraryFileName());
        QString name = QStringLiteral(R"(\\.\pipe\BriselCore_)");
        // Sixteen random bytes as two hex digits each give a 32-character suffix, with 5 written
        // as "05", so separate runs practically never share a pipe name.
        for (int i = 0; i < 16; ++i) {
            name +=
                QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16, QLatin1Char('0'));
        }
        stream = bridge.restartServer(name);
        QObject::connect(stream.get(), &brisel::IpcFrameStream::frame,
                         [this](quint8 type, const QByteArray& payload) { onFrame(type, payload); });
        // The core gets the pipe name as its argument, so the server has to be ready before the
        // process starts.
        while (!ready) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        core.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        core.start(brisel::test::programPath("/OmbrixCore"), {name});
        if (!core.waitForStarted()) {
            return false;
        }
        while (!connected) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    void stop() {
        bridge.stopServer();
        // The core is not killed here; after the server stops, this waits for the process to exit
        // by itself.
        core.waitForFinished();
    }

    void onFrame(quint8 type, const QByteArray& payload) {
        switch (type) {
            case 0:
                ready = true;
                break;
            case 1:
                connected = true;
                break;
            case 3: {
                // {"id":"<n>","result":...}: the id sits between the first quotes
                // after the key; a full parse belongs to the RPC layer.
                const auto start = payload.indexOf("\"id\":\"") + 6;
                // For {"id":"42","result":true} the key is found at 1, so start is 7, the closing
                // quote is at 9, and the two characters between them give 42.
                const auto end = payload.indexOf('"', start);
                const std::string id = payload.mid(start, end - start).toStdString();
                auto it = pending.find(id);
                // A frame whose id is not pending is ignored and adds neither a latency nor a
                // completion.
                if (it != pending.end()) {
                    latenciesUs.push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - it->second).count());
                    // The entry is erased before the refill, because call() inserts into the same
                    // map and a rehash would invalidate the iterator.
                    pending.erase(it);
                    ++completed;
                    if (refill) {
                        call();
                    }
                }
                break;
            }
            default:
                break;
        }
    }

    void call() {
        const std::string id = std::to_string(++nextId);
        // The send time is stored before the message goes out, so the answer finds its entry and
        // the latency includes building and sending the request.
        pending.emplace(id, Clock::now());
        bridge.send(
            QByteArray::fromStdString(R"({"id":")" + id + R"(","method":"getIsInit","arguments":null})"));
    }
};

CoreLink* session = nullptr;

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // The index is rounded down: for 1000 values, 0.5 gives 499 and 0.99 gives 989. Sorting works
    // on the by-value copy, so the caller's list keeps its order.
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

void BM_CoreRoundTrip(benchmark::State& state) {
    const auto inFlight = static_cast<std::size_t>(state.range(0));
    // The library may call this function several times while it settles the iteration count, and
    // the session is shared, so earlier samples must go.
    session->latenciesUs.clear();
    session->completed = 0;
    session->refill = true;
    for (std::size_t i = 0; i < inFlight; ++i) {
        session->call();
    }
    std::size_t target = 0;
    for (auto _ : state) {
        // One iteration: one completed call (replaced at once by a new one).
        ++target;
        // One pass of the event loop can complete several calls; the following iterations then
        // find their target already met and do not wait.
        while (session->completed < target) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // Refilling must end before the drain, or each answer would add a new call and the map would
    // never empty.
    session->refill = false;
    while (!session->pending.empty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["median_us"] = percentile(session->latenciesUs, 0.5);
    state.counters["p99_us"] = percentile(session->latenciesUs, 0.99);
    state.counters["calls_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreRoundTrip)->Arg(1)->Arg(16)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    brisel::bench::reportMachineLoad();
    CoreLink core;
    if (!core.start()) {
        std::cerr << "cannot start the core\n";
        return 1;
    }
    // The benchmark functions reach the link through this pointer, so it is set before they run,
    // and the link lives in main until they are done.
    session = &core;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    core.stop();
    return 0;
}
