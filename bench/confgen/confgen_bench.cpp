// Final configuration generation (merge, YAML and MD5) of a large profile:
// 10,000 proxies, 100 groups, 100,000 rules. Prints the time per run, the
// machine's load and the peak resident memory of generation and of group
// building, each measured alone.

#include "app/common/common_services.h"
#include "app/tasks/proxy_groups.h"
#include "app/tasks/real_profile.h"
#include "bench/bench_support.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using brisel::Json;
using brisel::MakeRealProfileState;

// Peak resident memory of each phase, in MiB (0 when not measured).
double generationPeak = 0;
double groupBuildingPeak = 0;

// Starts a phase's peak at the present resident size.
void startPeak() { brisel::bench::restartPeakResident(); }

// The large profile as the core reports it, written by the build.
Json largeProfile() {
    std::ifstream in(BRISEL_LARGE_PROFILE_JSON, std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing " BRISEL_LARGE_PROFILE_JSON);
    }
    return Json::parse(in);
}

const MakeRealProfileState& largeState() {
    static const MakeRealProfileState state = [] {
        MakeRealProfileState s;
        s.profilesPath = "/home/user/.local/share/Brisel/profiles";
        s.profileId = 1234567890123456789;
        s.rawConfig = largeProfile();
        s.realPatchConfig = brisel::PatchTandrelConfig::fromJson(Json::parse(
            R"({"hosts": {"router.lan": "192.168.1.1", "multi.example": "10.0.0.1, 10.0.0.2"}})"));
        s.overrideDns = true;
        s.appendSystemDns = true;
        s.addedRules = {brisel::Rule::parse("DOMAIN-SUFFIX,example.com,MATCH", 1),
                        brisel::Rule::parse("IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", 2)};
        s.defaultUA = "Brisel/0.1";
        return s;
    }();
    return state;
}

// The generation body alone (the worker's own copy of the state is made
// outside the timing).
void BM_MakeRealProfile(benchmark::State& bench) {
    const MakeRealProfileState& state = largeState();
    startPeak();
    std::size_t bytes = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        MakeRealProfileState copy = state;
        bench.ResumeTiming();
        const brisel::RealProfile result = brisel::makeRealProfile(std::move(copy));
        bytes = result.text.size();
        benchmark::DoNotOptimize(result.md5.data());
    }
    bench.counters["yaml_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    generationPeak = std::max(generationPeak, brisel::bench::peakResidentMiB());
    bench.counters["peak_MiB"] = brisel::bench::peakResidentMiB();
}
BENCHMARK(BM_MakeRealProfile)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole task: copying the state to a worker, generating, handing back.
void BM_MakeRealProfileTask(benchmark::State& bench) {
    const MakeRealProfileState& state = largeState();
    startPeak();
    for (auto _ : bench) {
        const brisel::RealProfile result = brisel::makeRealProfileTask(state).takeResult();
        benchmark::DoNotOptimize(result.md5.data());
    }
    generationPeak = std::max(generationPeak, brisel::bench::peakResidentMiB());
    bench.counters["peak_MiB"] = brisel::bench::peakResidentMiB();
}
BENCHMARK(BM_MakeRealProfileTask)->Unit(benchmark::kMillisecond)->Iterations(10);

// Group building with delay order: 100 selector groups of 10,000 proxies
// each, every proxy measured.
void BM_ToGroupsByDelay(benchmark::State& bench) {
    static const brisel::ComputeGroupsState state = [] {
        Json proxies = Json::object();
        Json all = Json::array();
        Json members = Json::array();
        brisel::ComputeGroupsState s;
        s.defaultTestUrl = "http://www.gstatic.com/generate_204";
        brisel::OrderedMap<std::string, std::optional<std::int64_t>> delays;
        for (int i = 0; i < 10000; ++i) {
            const std::string name = "proxy-" + std::to_string(i);
            proxies[name] =
                Json{{"name", name}, {"type", "Shadowsocks"}, {"udp", true}, {"history", Json::array()}};
            members.push_back(name);
            delays.set(name, (i * 7919) % 997 - 50);
        }
        for (int g = 0; g < 100; ++g) {
            const std::string name = "group-" + std::to_string(g);
            proxies[name] = Json{{"name", name}, {"type", "Selector"}, {"now", "proxy-1"}, {"all", members}};
            all.push_back(name);
        }
        for (const auto& name : members) {
            all.push_back(name);
        }
        s.proxiesData = brisel::ProxiesData::fromJson(Json{{"proxies", proxies}, {"all", all}});
        s.delayMap.set(s.defaultTestUrl, delays);
        s.sortType = brisel::ProxiesSortType::delay;
        return s;
    }();
    startPeak();
    for (auto _ : bench) {
        const auto groups = brisel::toGroups(state);
        benchmark::DoNotOptimize(groups.data());
    }
    groupBuildingPeak = brisel::bench::peakResidentMiB();
    bench.counters["peak_MiB"] = groupBuildingPeak;
}
BENCHMARK(BM_ToGroupsByDelay)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const brisel::CommonServices services;
    benchmark::Initialize(&argc, argv);
    largeState();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory after loading the profile: %.1f MB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    brisel::bench::reportMachineLoad();
    benchmark::RunSpecifiedBenchmarks();
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    // Each phase from the resident size it started with (the loaded profile
    // and, for group building, its own input included).
    std::printf("peak resident memory of generation: %.1f MiB, of group building: %.1f MiB\n", generationPeak,
                groupBuildingPeak);
    benchmark::Shutdown();
    return 0;
}
