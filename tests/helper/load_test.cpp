// A bounded load check: 2,000 pings over 50 keep-alive connections are all
// answered correctly while a core is started and stopped over and over.

#include "tests/helper/helper_harness.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <unistd.h>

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

std::size_t openDescriptors(pid_t pid) {
    std::size_t count = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

// One ping on a new connection, giving up after ten seconds: the status, or
// 0 when no reply came.
unsigned pingWithDeadline(unsigned short port, const std::string& digest) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    unsigned status = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /ping?coreSha256=" + digest +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        std::string reply;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
        if (reply.rfind("HTTP/1.1 ", 0) == 0) status = static_cast<unsigned>(std::stoul(reply.substr(9, 3)));
    }
    ::close(fd);
    return status;
}

TEST(HelperLoad, AnswersPingsUnderAFloodOfIdleConnections) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    CoreFolder folder;
    auto helper = HelperProcess::start({testProgramDir() / "BriselHelperService",
                                        folder.path(),
                                        {{"BRISEL_HELPER_MAX_CONNECTIONS", "100"}},
                                        {}});
    ASSERT_TRUE(helper);
    const std::string digest = testCoreDigest();
    // Each of the service's I/O contexts opens its poller with its first
    // connection, and connections are handed round them in turn: a ping
    // through every context first, so that what is counted below is the
    // connections alone.
    for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i) {
        ASSERT_EQ(pingWithDeadline(helper->port(), digest), 200u);
    }
    const std::size_t before = openDescriptors(helper->pid());

    // Three times the limit, all idle.
    net::io_context ioc;
    std::vector<net::ip::tcp::socket> idle;
    for (int i = 0; i < 300; ++i) {
        idle.emplace_back(ioc);
        idle.back().connect({net::ip::make_address_v4("127.0.0.1"), helper->port()});
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pingWithDeadline(helper->port(), digest), 200u);
    // The oldest idle connection made room for newer ones, and idle ones go
    // soon while there are more than half the limit.
    idle.front().non_blocking(true);
    EXPECT_TRUE(eventually([&] {
        char byte;
        boost::system::error_code ec;
        idle.front().read_some(net::buffer(&byte, 1), ec);
        return ec == net::error::eof || ec == net::error::connection_reset;
    }));
    EXPECT_TRUE(eventually([&] { return openDescriptors(helper->pid()) <= before + 50; }))
        << openDescriptors(helper->pid()) << " descriptors, " << before << " before";
    EXPECT_EQ(pingWithDeadline(helper->port(), digest), 200u);
}

}  // namespace
}  // namespace brisel::helper
