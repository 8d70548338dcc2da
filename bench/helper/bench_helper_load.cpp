// 2,000 pings over 50 keep-alive connections per iteration while a core is
// started and stopped over and over; reports the service's resident size.

#include "tests/helper/helper_harness.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

using namespace brisel::helper::test;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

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
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread cycler([&] {
            const std::string id = "11111111111111111111111111111111";
            while (!done) {
                helper->postJson("/start", startBody(id));
                helper->postJson("/stop", stopBody(id));
                ++cycles;
            }
        });
        std::atomic<int> right{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 50; ++c)
            clients.emplace_back([&] {
                right += pingOverOneConnection(helper->port(), digest, 40,
                                               [](const PingReply& r) { return r.status == 200; });
            });
        for (auto& t : clients) t.join();
        done = true;
        cycler.join();
        answered += right;
        if (firstRss < 0) firstRss = residentKiB(helper->pid());
    }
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
