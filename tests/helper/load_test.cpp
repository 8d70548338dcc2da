// A bounded load check: 2,000 pings over 50 keep-alive connections are all
// answered correctly while a core is started and stopped over and over.

#include "tests/helper/helper_harness.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace brisel::helper {
namespace {

using namespace test;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

TEST(HelperLoad, AnswersEveryPingWhileTheCoreIsCycled) {
    CoreFolder folder;
    // Freed memory is handed back at once, so the service's size shows
    // what it really holds.
    auto helper = HelperProcess::start(
        {testProgramDir() / "BriselHelperService",
         folder.path(),
         {{"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}},
         {}});
    ASSERT_TRUE(helper);
    const std::string digest = testCoreDigest();
    const std::string path =
        std::filesystem::weakly_canonical(testProgramDir() / "BriselHelperService").string();
    constexpr int kConnections = 50;
    constexpr int kPingsEach = 40;

    auto round = [&] {
        std::atomic<bool> pingsDone{false};
        std::atomic<int> cycles{0};
        std::atomic<int> badCycles{0};
        std::thread cycler([&] {
            const std::string sessions[] = {"11111111111111111111111111111111",
                                            "22222222222222222222222222222222"};
            for (int i = 0; !pingsDone || i < 2; ++i) {
                const std::string& id = sessions[i % 2];
                if (helper->postJson("/start", startBody(id)).status != 200 ||
                    helper->postJson("/stop", stopBody(id)).status != 200)
                    ++badCycles;
                ++cycles;
            }
        });
        std::atomic<int> right{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kConnections; ++c)
            clients.emplace_back([&] {
                right += pingOverOneConnection(helper->port(), digest, kPingsEach, [&](const PingReply& r) {
                    return r.status == 200 && r.body == path && r.protocol == "6";
                });
            });
        for (auto& t : clients) t.join();
        pingsDone = true;
        cycler.join();
        EXPECT_EQ(right, kConnections * kPingsEach);
        EXPECT_EQ(badCycles, 0);
        EXPECT_GE(cycles, 2);
    };

    round();  // warms up threads and pools
    const long before = residentKiB(helper->pid());
    for (int i = 0; i < 2; ++i) round();
    const long after = residentKiB(helper->pid());
    ASSERT_GT(before, 0);
    // Flat: two more rounds leave no more than a small margin behind.
    RecordProperty("rss_growth_kib", std::to_string(after - before));
    EXPECT_LT(after - before, 8 * 1024) << "before " << before << " KiB, after " << after << " KiB";
}

}  // namespace
}  // namespace brisel::helper
