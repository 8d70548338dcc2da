// The helper service under load. BM_Ping: /ping alone over 50 keep-alive
// connections, in requests per second. BM_PingsWhileTheCoreCycles: the same
// pings while a core is started and stopped over and over, with the
// service's resident size. Both print the machine's load beside the figure.

#include "tests/helper/helper_harness.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace brisel::helper::test;

// Drives a helper process from 50 client threads, each holding one connection, and counts the
// replies with status 200. Both benchmarks start their own helper in a fresh core folder and send
// rounds of pings through the same function. The second one adds a thread that starts and stops
// the core until the round ends, then compares the helper's resident size with an earlier reading.
constexpr int kConnections = 50;

void printLoad(const char* when) {
    double load[3] = {0, 0, 0};
    // getloadavg returns how many samples it filled in, so nothing is printed unless all three are
    // there.
    if (::getloadavg(load, 3) == 3)
        std::printf("machine load %s: %.2f %.2f %.2f (%u processors)\n", when, load[0], load[1], load[2],
                    std::thread::hardware_concurrency());
}

// Runs `pingsEach` pings on each of the connections at once; returns how
// many were answered 200.
long pingRound(const HelperProcess& helper, const std::string& digest, int pingsEach) {
    // Atomic because the client threads add their counts concurrently. They also hold references
    // to this function's locals, so all of them must be joined before it returns.
    std::atomic<long> right{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kConnections; ++c)
        clients.emplace_back([&] {
            right += pingOverOneConnection(helper.port(), digest, pingsEach,
                                           [](const PingReply& r) { return r.status == 200; });
        });
    for (auto& t : clients) t.join();
    return right;
}

void BM_Ping(benchmark::State& state) {
    CoreFolder folder;
    auto helper = HelperProcess::start({testProgramDir() / "BriselHelperService", folder.path(), {}, {}});
    if (!helper) {
        state.SkipWithError("helper did not start");
        return;
    }
    const std::string digest = testCoreDigest();
    const int pingsEach = static_cast<int>(state.range(0));
    // These 50 x 20 = 1000 pings stay out of both the count and the measured seconds.
    pingRound(*helper, digest, 20);  // warms up threads and connections
    printLoad("before /ping alone");
    long answered = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // With the argument 400, one iteration sends 50 x 400 = 20,000 pings. Only those answered
        // 200 are added, so failed pings lower the reported rate.
        answered += pingRound(*helper, digest, pingsEach);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    printLoad("after /ping alone");
    const double perSecond = seconds > 0 ? static_cast<double>(answered) / seconds : 0;
    std::printf("/ping alone over %d connections: %.0f requests/s\n", kConnections, perSecond);
    state.counters["req_per_s"] = perSecond;
    state.counters["pings_ok"] = static_cast<double>(answered);
    state.SetItemsProcessed(answered);
}
// The work happens in other threads and another process while this thread waits in join, so wall
// time is the meaningful clock.
BENCHMARK(BM_Ping)->Arg(400)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PingsWhileTheCoreCycles(benchmark::State& state) {
    CoreFolder folder;
    auto helper = HelperProcess::start({testProgramDir() / "BriselHelperService", folder.path(), {}, {}});
    if (!helper) {
        state.SkipWithError("helper did not start");
        return;
    }
    const std::string digest = testCoreDigest();
    long firstRss = -1;
    long answered = 0;
    long cycles = 0;
    printLoad("before pings with core cycles");
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread cycler([&] {
            const std::string id = "11111111111111111111111111111111";
            // The flag is checked only between pairs, so a start is followed by its stop request
            // before the thread ends.
            while (!done) {
                helper->postJson("/start", startBody(id));
                helper->postJson("/stop", stopBody(id));
                // A plain long is enough: one cycler exists at a time, and the total is read only
                // after it has been joined.
                ++cycles;
            }
        });
        answered += pingRound(*helper, digest, 40);
        done = true;
        cycler.join();
        // The baseline is taken after the first round, so the growth figure leaves out what the
        // helper allocates while first coming under load. A negative value means no reading yet.
        if (firstRss < 0) firstRss = residentKiB(helper->pid());
    }
    printLoad("after pings with core cycles");
    const long lastRss = residentKiB(helper->pid());
    state.counters["pings_ok"] = static_cast<double>(answered);
    state.counters["core_cycles"] = static_cast<double>(cycles);
    state.counters["rss_kib"] = static_cast<double>(lastRss);
    state.counters["rss_growth_kib"] = static_cast<double>(lastRss - firstRss);
    state.SetItemsProcessed(answered);
}
BENCHMARK(BM_PingsWhileTheCoreCycles)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
