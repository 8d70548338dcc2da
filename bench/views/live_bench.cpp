// The live views' models under load: one poll of 5,000 connections with 5 %
// churn and moving byte counts applied to the connections model, its
// worker's part and its UI thread's part apart (aim: under 5 ms), and one
// throttled update of the logs model taking the 300 lines that arrive in
// 300 ms at 1,000 lines a second into a full list of 1,000 (aim: under 4 ms).

#include "app/common/common_services.h"
#include "app/views/connection/connections_model.h"
#include "app/views/logs/logs_models.h"
#include "bench/bench_support.h"

#include <QGuiApplication>

#include <random>
#include <string>
#include <vector>

namespace {

brisel::TrackerInfo connection(int id, std::mt19937& random) {
    brisel::TrackerInfo info;
    info.id = "conn-" + std::to_string(id);
    info.start = brisel::DateTime::now();
    info.metadata.network = random() % 4 == 0 ? "udp" : "tcp";
    info.metadata.host = "host-" + std::to_string(random() % 500) + ".example.com";
    info.metadata.destinationIP = "203.0.113." + std::to_string(random() % 250);
    info.metadata.destinationPort = "443";
    info.metadata.process = random() % 3 == 0 ? "chrome" : "";
    info.chains = {"Proxy", "node-" + std::to_string(random() % 40)};
    info.rule = "Match";
    return info;
}

// The successive lists are made before the clock runs, so a poll's time is
// the model's work alone.
constexpr int kPolls = 40;

// The successive lists: 5 % leave, as many arrive, and most byte counts move.
std::vector<std::vector<brisel::TrackerInfo>> churningPolls(int count) {
    std::mt19937 random(42);
    std::vector<std::vector<brisel::TrackerInfo>> polls(kPolls + 1);
    int nextId = 0;
    for (int i = 0; i < count; ++i) polls[0].push_back(connection(nextId++, random));
    for (int p = 1; p <= kPolls; ++p) {
        std::vector<brisel::TrackerInfo> list = polls[p - 1];
        const int churn = count / 20;
        for (int k = 0; k < churn; ++k) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(random() % list.size()));
        }
        for (int k = 0; k < churn; ++k) list.push_back(connection(nextId++, random));
        for (auto& info : list) {
            if (random() % 4 != 0) info.download += 1500;
        }
        polls[static_cast<std::size_t>(p)] = std::move(list);
    }
    return polls;
}

// A poll as the view takes it: the steps worked out on the worker that read
// the list (`prepare`), then carried out on the UI thread (`take`), each
// timed on its own. What an update replaced is let go outside the clock.
void connectionsPoll(benchmark::State& state, bool timePrepare) {
    const auto polls = churningPolls(static_cast<int>(state.range(0)));
    brisel::ConnectionsModel model;
    const brisel::TrackerInfosState filter;
    model.apply(polls[0], filter);
    std::int64_t resets = 0;
    std::int64_t steps = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++steps; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++steps; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++steps; });
    std::size_t p = 1;
    for (auto _ : state) {
        if (!timePrepare) state.PauseTiming();
        auto update = brisel::ConnectionsModel::prepare(model.shown(), polls[p++], filter,
                                                        QDateTime::currentDateTimeUtc());
        if (timePrepare) {
            state.PauseTiming();
        } else {
            state.ResumeTiming();
        }
        model.take(update);
        if (!timePrepare) state.PauseTiming();
        update = {};
        state.ResumeTiming();
    }
    state.counters["rows"] = model.rowCount();
    state.counters["resets"] = static_cast<double>(resets);
    state.counters["steps"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

// The worker's part of a poll.
void BM_ConnectionsPrepare(benchmark::State& state) { connectionsPoll(state, true); }
BENCHMARK(BM_ConnectionsPrepare)->Arg(5000)->Iterations(kPolls)->Unit(benchmark::kMillisecond);

// The UI thread's part of a poll (no view attached: the frames bench has
// the list's reaction).
void BM_ConnectionsTake(benchmark::State& state) { connectionsPoll(state, false); }
BENCHMARK(BM_ConnectionsTake)->Arg(5000)->Iterations(kPolls)->Unit(benchmark::kMillisecond);

void BM_LogsThrottledUpdate(benchmark::State& state) {
    brisel::BufferCell<brisel::Log> cell(QStringLiteral("logs"),
                                         brisel::BoundedBuffer<brisel::Log>::make(1000));
    auto line = [](int n) {
        brisel::Log log;
        log.logLevel = n % 10 == 0 ? brisel::LogLevel::error : brisel::LogLevel::info;
        log.payload = "[TCP] 127.0.0.1:" + std::to_string(50000 + n % 10000) +
                      " --> example.com:443 match Match using DIRECT";
        log.dateTime = "2026-01-01 10:00:00";
        return log;
    };
    int n = 0;
    for (; n < 1000; ++n) cell.add(line(n));
    brisel::LogsModel model(cell);
    model.setThrottle(std::chrono::hours(1));  // updates are taken by hand below
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 300; ++k) cell.add(line(n++));
        state.ResumeTiming();
        model.takeNow();
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_LogsThrottledUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const brisel::CommonServices services;
    benchmark::Initialize(&argc, argv);
    brisel::bench::reportMachineLoad();
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
