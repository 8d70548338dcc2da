// The profiles cell under a stream of puts: 1,000 new profiles put one at a
// time through the cell with its list model attached, on a real database
// file. The timed part is the cell's own work (unique label, placing, the
// model's insert); the database writes run on their worker and are waited
// for outside the timing. The counters report the model's structural signals
// per run; a reset would show as "resets".

#include "app/common/common_services.h"
#include "app/database/database.h"
#include "app/providers/database_cells.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kProfiles = 1000;

std::vector<brisel::Profile> profiles() {
    std::vector<brisel::Profile> out;
    out.reserve(kProfiles);
    for (int i = 0; i < kProfiles; ++i) {
        brisel::Profile profile = brisel::Profile::normal(
            "subscription " + std::to_string(i % 250), "https://sub.example.test/api/" + std::to_string(i));
        profile.id = 1000 + i;
        out.push_back(std::move(profile));
    }
    return out;
}

// Until every write issued so far has committed and its watchers have run.
// (A future's waitForFinished could run a task not yet started on this
// thread, beside the database's worker.)
template <class Future>
void finish(const Future& future) {
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void settle(brisel::db::Database& database) {
    finish(database.read<int>([](brisel::db::SqliteConnection&) { return 0; }));
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::processEvents();
    }
}

void BM_ProfilesPutWithModel(benchmark::State& state) {
    const std::vector<brisel::Profile> all = profiles();
    std::int64_t inserts = 0;
    std::int64_t resets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        auto database = std::make_unique<brisel::db::Database>(
            brisel::db::Database::Options{home.path().toStdString(), false});
        auto cells = std::make_unique<brisel::DatabaseCells>(*database);
        auto& model = cells->profiles().model();
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        settle(*database);
        state.ResumeTiming();
        for (const auto& profile : all) {
            cells->profiles().put(profile);
        }
        state.PauseTiming();
        settle(*database);
        benchmark::DoNotOptimize(model.rowCount());
        cells.reset();
        finish(database->close());
        database.reset();
        state.ResumeTiming();
    }
    // Puts per second; a put takes the inverse.
    state.SetItemsProcessed(state.iterations() * kProfiles);
    state.counters["inserts"] = static_cast<double>(inserts) / static_cast<double>(state.iterations());
    state.counters["resets"] = static_cast<double>(resets);
}
BENCHMARK(BM_ProfilesPutWithModel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
