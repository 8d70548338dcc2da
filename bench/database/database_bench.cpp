// Writes 100,000 custom rules of one profile with their links in one batch,
// then reads the profile's rules back in order. Prints peak memory.

#include "app/common/common_services.h"
#include "app/database/database.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace brisel;
using namespace brisel::db;

namespace {

// Both benchmarks fill profile 7 of a database in a temporary directory and block on each returned
// future, so a timed pass covers the finished work and not just its queueing. Writing gets a new
// database for each iteration, while reading fills one database once and queries it repeatedly.
constexpr int kRules = 100'000;

void BM_WriteRulesInOneBatch(benchmark::State& state) {
    const auto rules = bench::makeRules(kRules);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Database database({dir.path().toStdString()});
        // Waiting for this trivial read while the clock is paused keeps file and table creation
        // out of the write time.
        database.read<int>([](SqliteConnection&) { return 0; }).waitForFinished();  // open and create
        state.ResumeTiming();
        database.setProfileCustomData(7, {}, rules).waitForFinished();
    }
    state.SetItemsProcessed(state.iterations() * kRules);
}

void BM_ReadProfileRulesInOrder(benchmark::State& state) {
    QTemporaryDir dir;
    Database database({dir.path().toStdString()});
    database.setProfileCustomData(7, {}, bench::makeRules(kRules)).waitForFinished();
    for (auto _ : state) {
        auto rules = database.rulesDao().queryProfileCustomRules(7).get().takeResult();
        // A short or overfull result would make the timing meaningless, so the row count is
        // checked on each pass.
        if (rules.size() != static_cast<std::size_t>(kRules)) {
            state.SkipWithError("wrong number of rules");
        }
        benchmark::DoNotOptimize(rules);
    }
    state.SetItemsProcessed(state.iterations() * kRules);
}

BENCHMARK(BM_WriteRulesInOneBatch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadProfileRulesInOrder)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const brisel::CommonServices services;
    benchmark::Initialize(&argc, argv);
    brisel::bench::reportMachineLoad();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux and is the high-water mark of the whole process, input rules
    // included; 204800 prints as 200.0.
    std::printf("peak memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
