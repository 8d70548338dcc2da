// The state cells under a stream of events: 100,000 log lines through
// Logs.add with the logs model attached (each line one insert, and one
// remove once the buffer is full), and the same with a view-sized buffer of
// 500. The counters report the model's structural signals per run; a reset
// would show as "resets".

#include "app/common/common_services.h"
#include "app/providers/transient_cells.h"
#include "bench/bench_support.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kLines = 100000;

const std::vector<brisel::Log>& lines() {
    static const std::vector<brisel::Log> all = [] {
        std::vector<brisel::Log> out;
        out.reserve(kLines);
        for (int i = 0; i < kLines; ++i) {
            brisel::Log log;
            log.logLevel = i % 7 == 0 ? brisel::LogLevel::warning : brisel::LogLevel::info;
            log.payload = "[TCP] 127.0.0.1:" + std::to_string(40000 + i % 20000) + " --> example-" +
                          std::to_string(i % 311) + ".test:443 match RuleSet(proxy) using node";
            log.dateTime = "2026-12-14 21:00:00";
            out.push_back(std::move(log));
        }
        return out;
    }();
    return all;
}

void BM_LogsAddWithModel(benchmark::State& state) {
    const auto& all = lines();
    std::int64_t inserts = 0;
    std::int64_t removes = 0;
    std::int64_t resets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        brisel::AppState seed = brisel::AppState::initial(brisel::Brightness::light, 11);
        seed.logs = brisel::FixedList<brisel::Log>(static_cast<std::size_t>(state.range(0)));
        auto cells = std::make_unique<brisel::TransientCells>(seed);
        QObject::connect(&cells->logsModel, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
        QObject::connect(&cells->logsModel, &QAbstractItemModel::rowsRemoved, [&] { ++removes; });
        QObject::connect(&cells->logsModel, &QAbstractItemModel::modelReset, [&] { ++resets; });
        state.ResumeTiming();
        for (const auto& log : all) {
            cells->logs.add(log);
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(cells->logsModel.rowCount());
        cells.reset();
        state.ResumeTiming();
    }
    // Lines per second; a line takes the inverse.
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["inserts"] = static_cast<double>(inserts) / static_cast<double>(state.iterations());
    state.counters["removes"] = static_cast<double>(removes) / static_cast<double>(state.iterations());
    state.counters["resets"] = static_cast<double>(resets);
}
BENCHMARK(BM_LogsAddWithModel)->Arg(1000)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const brisel::CommonServices services;
    benchmark::Initialize(&argc, argv);
    brisel::bench::reportMachineLoad();
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
