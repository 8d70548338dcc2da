// Backup and restore of a home with 20 copies of a large profile and a
// database of 100,000 rules. The home is built by a child process, so the
// peak resident size printed at the end is that of backup and restore alone.
// Run on one core: taskset -c 0 bench_archive

#include "app/archive/archive_tasks.h"
#include "app/common/common_services.h"
#include "app/database/database.h"
#include "bench/bench_support.h"
#include "tests/common/task_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <string>

using namespace brisel;

namespace {

constexpr int kProfiles = 20;
constexpr int kRules = 100'000;
// Equals the 100 groups times 100 members written below, so each node belongs to exactly one
// group.
constexpr int kProxies = 10'000;

// Both globals are set in `main` before the fork, so the child builds the home in the same place
// where the parent later reads it.
QString homeDir;
std::unique_ptr<AppPath> paths;

// A large profile: proxies, groups and rules, written as it is made.
void writeLargeProfile(const QString& path, int seed) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    std::string chunk = "mixed-port: 7890\nmode: rule\nproxies:\n";
    for (int i = 0; i < kProxies; ++i) {
        chunk += "  - {name: \"node-" + std::to_string(seed) + "-" + std::to_string(i) +
                 "\", type: ss, server: 10.0." + std::to_string(i % 250) + "." + std::to_string(i % 200) +
                 ", port: " + std::to_string(10000 + i % 5000) + ", cipher: aes-128-gcm, password: \"p" +
                 std::to_string(i * 7919 % 100003) + "\", udp: true}\n";
    }
    chunk += "proxy-groups:\n";
    for (int g = 0; g < 100; ++g) {
        chunk += "  - name: \"group-" + std::to_string(g) + "\"\n    type: select\n    proxies:\n";
        for (int m = 0; m < 100; ++m) {
            // Group 3 lists nodes 300 to 399, and group 99 ends with node 9999, the last one
            // written above.
            chunk += "      - \"node-" + std::to_string(seed) + "-" + std::to_string(g * 100 + m) + "\"\n";
        }
    }
    chunk += "rules:\n";
    for (int r = 0; r < kRules; ++r) {
        chunk += "  - DOMAIN-SUFFIX,host" + std::to_string(r) + ".example.com,group-" +
                 std::to_string(r % 100) + "\n";
        // Rules are written out whenever more than 1 MiB has gathered, so the whole file is never
        // held as one string. The write after the loop takes what is left.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk.data(), static_cast<qint64>(chunk.size()));
            chunk.clear();
        }
    }
    file.write(chunk.data(), static_cast<qint64>(chunk.size()));
}

void buildHome() {
    const std::vector<Rule> rules = bench::makeRules(kRules);
    std::vector<Profile> profiles;
    for (int p = 0; p < kProfiles; ++p) {
        Profile profile;
        // The ids run from 100 to 119. `fileNames` derives the same numbers, so the two must
        // change together.
        profile.id = 100 + p;
        profile.label = "Profile " + std::to_string(p);
        profiles.push_back(profile);
        writeLargeProfile(paths->getProfilePath(profile.id), p);
    }
    db::Database database({homeDir.toStdString()});
    // Each database step is waited for before the next: the profiles are stored first, then the
    // rules are attached to profile 100. The rules are stored for that one profile only, so a
    // restore should return exactly `kRules` of them.
    database.restore(profiles, {}, {}, {}, {}).waitForFinished();
    database.setProfileCustomData(100, {}, rules).waitForFinished();
    database.close().waitForFinished();
}

QStringList fileNames() {
    QStringList names;
    for (int p = 0; p < kProfiles; ++p) {
        names << QString::number(100 + p) + ".yaml";
    }
    return names;
}

long peakKilobytes() {
    rusage usage{};
    // Counts this process alone, which keeps the child that built the home out of the figure. The
    // value is a high-water mark in kilobytes on Linux and never falls, so a later benchmark also
    // carries the peak of an earlier one.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString lastArchive;

void BM_Backup(benchmark::State& state) {
    db::Database database({homeDir.toStdString()});
    for (auto _ : state) {
        lastArchive = test::runTask(
            backupTask(Json::parse(R"({"version": 1})"), fileNames(), {}, paths.get(), &database));
        state.PauseTiming();
        state.counters["archive_MB"] = static_cast<double>(QFileInfo(lastArchive).size()) / 1e6;
        // The restore benchmark is given only the paths, so the archive is moved to the backup
        // place they name. The old file goes first because `QFile::rename` does not overwrite. The
        // size is read before the move, while `lastArchive` still names the file.
        QFile::remove(paths->backupFilePath());
        QFile::rename(lastArchive, paths->backupFilePath());
        state.ResumeTiming();
    }
    database.close().waitForFinished();
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024.0;
}

void BM_Restore(benchmark::State& state) {
    for (auto _ : state) {
        const RestoreResult result = test::runTask(restoreTask({}, paths.get()));
        state.PauseTiming();
        if (result.data.rules.size() != static_cast<std::size_t>(kRules) ||
            result.staged.size() != static_cast<std::size_t>(kProfiles)) {
            state.SkipWithError("incomplete restore");
        }
        // Removed while the clock is paused, so that staged copies do not pile up from one
        // iteration to the next.
        discardStagedFiles(result.staged);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024.0;
}

}  // namespace

// Benchmarks run in the order of registration, and the restore needs the archive the backup leaves
// behind. Real time also counts waiting for the disk and work done on other threads.
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    QTemporaryDir root;
    homeDir = root.filePath(QStringLiteral("home"));
    QDir().mkpath(homeDir + "/profiles");
    const AppPath::Locations locations{homeDir, QDir::tempPath(), std::nullopt, homeDir};
    paths = std::make_unique<AppPath>(locations);
    // Forked before the application object exists, since a fork carries over only the calling
    // thread.
    const pid_t child = fork();
    if (child == 0) {
        {
            // The inner scope destroys the services before `_exit`, which runs no destructors.
            const CommonServices services(locations);
            buildHome();
        }
        // Returning from `main` instead would destroy `root` in the child and delete the home that
        // the parent is about to use.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "building the home failed\n");
        return 1;
    }
    QCoreApplication application(argc, argv);
    const CommonServices services(locations);
    benchmark::Initialize(&argc, argv);
    bench::reportMachineLoad();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak resident size of backup and restore: %.1f MB\n",
                static_cast<double>(peakKilobytes()) / 1024.0);
    return 0;
}
