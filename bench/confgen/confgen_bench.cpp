// Final configuration generation (merge, YAML and MD5) of a large profile:
// 10,000 proxies, 100 groups, 100,000 rules. Prints the time per run, the
// machine's load and the peak resident memory of generation and of group
// building, each measured alone.
//
// First, side by side in turns: generation beside its floor, the YAML writing
// and MD5 of the finished configuration tree (the same tree, so the same
// text), for the large profile and for the same profile with a tenth of its
// rules. The generated text's size and MD5 are printed, to compare builds,
// and the time that freeing the used configuration takes on a worker.

#include "app/common/allocator.h"
#include "app/common/common_services.h"
#include "app/common/string_ext.h"
#include "app/common/yaml/yaml.h"
#include "app/tasks/proxy_groups.h"
#include "app/tasks/real_profile.h"
#include "bench/bench_support.h"
#include "bench/side_by_side.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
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

// The large state with only the first `count - 1` rules of the profile and
// its last one (the final MATCH rule).
MakeRealProfileState withFewerRules(const MakeRealProfileState& state, std::size_t count) {
    MakeRealProfileState fewer = state;
    auto& rules = fewer.rawConfig["rules"].get_ref<Json::array_t&>();
    if (rules.size() > count) {
        Json last = std::move(rules.back());
        rules.resize(count - 1);
        rules.push_back(std::move(last));
    }
    return fewer;
}

// Generation beside the YAML writing and MD5 of its finished tree; the state
// is copied for each run outside the timing, as in BM_MakeRealProfile.
void generationBesideWriting(const std::string& title, const MakeRealProfileState& state, int rounds) {
    const Json tree = brisel::makeRealConfig(state);
    const brisel::RealProfile expected = brisel::makeRealProfile(state);
    std::optional<MakeRealProfileState> copy;
    std::optional<brisel::RealProfile> result;
    std::optional<brisel::RealProfile> written;
    const brisel::bench::Side ours{
        "merge + YAML + MD5",
        [&] { result = brisel::makeRealProfile(std::move(*copy)); },
        [&] { copy = state; },
        [&] {
            if (result != expected) {
                throw std::runtime_error("generation is not repeatable");
            }
            copy.reset();
            result.reset();
            // The used configuration is freed on a worker: not into the next run.
            QThreadPool::globalInstance()->waitForDone();
        },
    };
    const brisel::bench::Side floor{
        "YAML + MD5 of the finished tree",
        [&] {
            std::string text = brisel::Yaml::instance().encode(tree, expected.text.size());
            std::string md5 = brisel::StringExtension::toMd5(text);
            written = brisel::RealProfile{std::move(text), std::move(md5)};
        },
        [] {},
        [&] {
            if (written != expected) {
                throw std::runtime_error("the floor wrote another text");
            }
            written.reset();
        },
    };
    brisel::bench::runSideBySide(title, rounds, ours, floor);
    // What generation leaves to a worker: freeing the configuration it used.
    std::optional<Json> used;
    const brisel::bench::Side release{
        "release of the used configuration",
        [&] { used.reset(); },
        [&] { used = tree; },
    };
    brisel::bench::printSpread("on a worker: release of the used tree",
                               brisel::bench::spreadOf(brisel::bench::timeRounds(release, rounds)), " ms");
    std::printf("  generated: %zu bytes, MD5 %s\n", expected.text.size(), expected.md5.c_str());
}

void runSideBySide() {
    generationBesideWriting("generation, 10,000 proxies, 100 groups, 100,000 rules", largeState(), 21);
    generationBesideWriting("generation, 10,000 proxies, 100 groups, 10,000 rules",
                            withFewerRules(largeState(), 10'000), 21);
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
    // As the client does at its start.
    brisel::keepLargeBlocksForReuse();
    QCoreApplication app(argc, argv);
    const brisel::CommonServices services;
    const auto mode = brisel::bench::takeSideBySideMode(argc, argv);
    benchmark::Initialize(&argc, argv);
    largeState();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory after loading the profile: %.1f MB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    brisel::bench::reportMachineLoad();
    if (mode != brisel::bench::SideBySideMode::no) {
        runSideBySide();
    }
    if (mode != brisel::bench::SideBySideMode::only) {
        benchmark::RunSpecifiedBenchmarks();
    }
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    // Each phase from the resident size it started with (the loaded profile
    // and, for group building, its own input included).
    std::printf("peak resident memory of generation: %.1f MiB, of group building: %.1f MiB\n", generationPeak,
                groupBuildingPeak);
    benchmark::Shutdown();
    return 0;
}
