// Reading the core's configuration of a large profile into a TandrelConfig:
// from the already decoded reply (what the RPC client hands over) and from
// the reply's text. Prints the peak resident memory of the process.
//
// Then, side by side in turns: the reply's text to records beside its floor,
// the JSON decoding alone (the records' own share is what ours costs beyond
// it), for the large profile and for the same profile with 1,000,000 rules,
// whose times should grow with the text (about seven times), not faster.

#include "app/common/allocator.h"
#include "app/common/common_services.h"
#include "app/models/profile_config.h"
#include "bench/bench_support.h"
#include "bench/side_by_side.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string readText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("missing ") + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string& profileText() {
    static const std::string text = readText(BRISEL_LARGE_PROFILE_JSON);
    return text;
}

// The reply's text to records beside the decoding of the text alone. Each
// run drops what it made (a read replaces the one before it): ours the
// decoded reply and the records, the floor its decoded text.
brisel::bench::SideBySide readBesideDecoding(const std::string& title, const std::string& text, int rounds) {
    const brisel::bench::Side ours{
        "text -> records",
        [&] {
            brisel::TandrelConfig config = brisel::TandrelConfig::fromJson(brisel::Json::parse(text));
            benchmark::DoNotOptimize(config);
        },
    };
    const brisel::bench::Side floor{
        "ordered_json::parse",
        [&] {
            brisel::Json json = brisel::Json::parse(text);
            benchmark::DoNotOptimize(json);
        },
    };
    return brisel::bench::runSideBySide(title, rounds, ours, floor);
}

void runSideBySide() {
    const auto large = readBesideDecoding("profile -> records, 10,000 proxies, 100 groups, 100,000 rules",
                                          profileText(), 21);
    const std::string huge = readText(BRISEL_HUGE_RULES_PROFILE_JSON);
    const auto hugeRules =
        readBesideDecoding("profile -> records, 10,000 proxies, 100 groups, 1,000,000 rules", huge, 7);
    brisel::bench::printGrowth("1,000,000 rules against 100,000", large, hugeRules,
                               static_cast<double>(huge.size()) / static_cast<double>(profileText().size()));
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ReadDecodedConfig(benchmark::State& state) {
    const brisel::Json json = brisel::Json::parse(profileText());
    for (auto _ : state) {
        brisel::TandrelConfig config = brisel::TandrelConfig::fromJson(json);
        benchmark::DoNotOptimize(config);
    }
    const auto config = brisel::TandrelConfig::fromJson(json);
    state.counters["proxies"] = static_cast<double>(config.proxies.size());
    state.counters["groups"] = static_cast<double>(config.proxyGroups.size());
    state.counters["rules"] = static_cast<double>(config.rules.size());
}
BENCHMARK(BM_ReadDecodedConfig)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeAndReadConfig(benchmark::State& state) {
    const std::string& text = profileText();
    for (auto _ : state) {
        brisel::TandrelConfig config = brisel::TandrelConfig::fromJson(brisel::Json::parse(text));
        benchmark::DoNotOptimize(config);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeAndReadConfig)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // As the client does at its start.
    brisel::keepLargeBlocksForReuse();
    QCoreApplication app(argc, argv);
    const brisel::CommonServices services;
    const auto mode = brisel::bench::takeSideBySideMode(argc, argv);
    benchmark::Initialize(&argc, argv);
    brisel::bench::reportMachineLoad();
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const long before = peakResidentKiB();
    std::printf("profile JSON: %.1f MB\n", static_cast<double>(profileText().size()) / (1024.0 * 1024.0));
    {
        // One read alone, for its own peak: text, decoded reply and record.
        const brisel::TandrelConfig config =
            brisel::TandrelConfig::fromJson(brisel::Json::parse(profileText()));
        benchmark::DoNotOptimize(config);
        std::printf("peak resident memory after one read: %.1f MB (%.1f MB before it)\n",
                    static_cast<double>(peakResidentKiB()) / 1024.0, static_cast<double>(before) / 1024.0);
    }
    // After the single read, whose peak it would hide.
    if (mode != brisel::bench::SideBySideMode::no) {
        runSideBySide();
    }
    if (mode != brisel::bench::SideBySideMode::only) {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    std::printf("peak resident memory: %.1f MB\n", static_cast<double>(peakResidentKiB()) / 1024.0);
    return 0;
}
