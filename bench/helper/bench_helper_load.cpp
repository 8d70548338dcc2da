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

int pingOverOneConnection(unsigned short port, const std::string& digest, int count)
{
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect({net::ip::make_address_v4("127.0.0.1"), port});
    beast::flat_buffer buffer;
    int right = 0;
    for (int i = 0; i < count; ++i) {
        http::request<http::empty_body> req{http::verb::get, "/ping?coreSha256=" + digest, 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        http::write(stream, req);
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        right += res.result_int() == 200 ? 1 : 0;
    }
    return right;
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

void BM_PingsWhileTheCoreCycles(benchmark::State& state)
{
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
            clients.emplace_back([&] { right += pingOverOneConnection(helper->port(), digest, 40); });
        for (auto& t : clients)
            t.join();
        done = true;
        cycler.join();
        answered += right;
        if (firstRss < 0)
            firstRss = residentKiB(helper->pid());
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
