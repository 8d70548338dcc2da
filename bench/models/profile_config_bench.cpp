// Reading the core's configuration of a large profile into a TandrelConfig:
// from the already decoded reply (what the RPC client hands over) and from
// the reply's text. Prints the peak resident memory of the process.

#include "app/common/common_services.h"
#include "app/models/profile_config.h"
#include "bench/bench_support.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

const std::string& profileText() {
    static const std::string text = [] {
        std::ifstream in(BRISEL_LARGE_PROFILE_JSON, std::ios::binary);
        if (!in) {
            throw std::runtime_error("missing " BRISEL_LARGE_PROFILE_JSON);
        }
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return text;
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
    QCoreApplication app(argc, argv);
    const brisel::CommonServices services;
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak resident memory: %.1f MB\n", static_cast<double>(peakResidentKiB()) / 1024.0);
    return 0;
}
