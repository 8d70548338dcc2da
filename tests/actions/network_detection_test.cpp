// The public-address check against loopback IP-lookup services that answer
// late, never, or not at all: bursts, cancellation, the skip rule and the
// no-answer display.

#include "app/providers/network_detection.h"

#include "app/common/debounce.h"
#include "app/net/request.h"
#include "net_standin/http_server.h"
#include "tests/actions/actions_test_support.h"

#include <gtest/gtest.h>

#include <atomic>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using net_standin::Reply;
using test::waitFor;

std::string answer(const std::string& ip) { return R"({"ip": ")" + ip + R"(", "country_code": "JP"})"; }

// A lookup that counts its ends, so a test can wait until a cancelled one has
// finished unwinding. A free function: its frame must not refer to a closure
// that the detection owns and drops.
QCoro::Task<Result<IpInfo>> countedLookup(Request* request, std::shared_ptr<CancelToken> token,
                                          std::shared_ptr<std::atomic<int>> ended) {
    Result<IpInfo> result = co_await request->checkIp(std::move(token));
    ++*ended;
    co_return result;
}

class NetworkDetectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.route("GET", "/ip", [this](const net_standin::Request&) {
            const int n = ++served;
            if (script) {
                return script(n);
            }
            return Reply::json(200, answer("203.0.113." + std::to_string(n)));
        });
    }

    NetworkDetection& make(std::chrono::milliseconds debounce = 50ms) {
        Endpoints addresses;
        addresses.ipLookup = {
            IpLookupService{QString::fromStdString(server.baseUrl() + "/ip"), IpReplyShape::countryCode}};
        request = std::make_unique<Request>(RequestOptions{5s, addresses});
        NetworkDetectionContext context;
        context.isInit = [this] { return init; };
        context.isStart = [this] { return running; };
        context.checkIp = [this](std::shared_ptr<CancelToken> token) {
            return countedLookup(request.get(), std::move(token), lookupsEnded);
        };
        context.debouncer = &keyed;
        context.debounce = debounce;
        context.noAnswerDelay = 300ms;
        detection = std::make_unique<NetworkDetection>(std::move(context));
        QObject::connect(detection.get(), &NetworkDetection::stateChanged,
                         [this] { states.push_back(detection->state()); });
        return *detection;
    }

    // Waits until the pending request has been taken up by the debouncer.
    bool settled() {
        return waitFor([&] { return !keyed.isPending(FunctionTag::checkIp); });
    }

    bool shows(const std::string& ip) {
        return waitFor([&] { return detection->state().ipInfo && detection->state().ipInfo->ip == ip; });
    }

    net_standin::HttpServer server;
    std::atomic<int> served{0};
    std::function<Reply(int)> script;
    Debouncer keyed;
    std::unique_ptr<Request> request;
    std::shared_ptr<std::atomic<int>> lookupsEnded = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<NetworkDetection> detection;
    std::vector<NetworkDetectionState> states;
    bool init = true;
    bool running = false;
};

TEST_F(NetworkDetectionTest, ABurstOfRequestsGivesOneLookup) {
    NetworkDetection& check = make(300ms);
    EXPECT_TRUE(check.state().isLoading);  // the first form: checking
    for (int i = 0; i < 5; ++i) {
        check.startCheck();
        test::drainPostedEvents();
    }
    ASSERT_TRUE(shows("203.0.113.1"));
    EXPECT_EQ(check.state().ipInfo->countryCode, "JP");
    EXPECT_FALSE(check.state().isLoading);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(check.checkSession(), 1);
}

TEST_F(NetworkDetectionTest, ANewerCheckCancelsTheRunningLookupAndOnlyItsResultShows) {
    script = [](int n) { return n == 1 ? Reply::silence() : Reply::json(200, answer("198.51.100.2")); };
    NetworkDetection& check = make();
    check.startCheck();
    ASSERT_TRUE(waitFor([&] {
        const auto seen = server.requests();
        return seen.size() == 1;
    }));
    EXPECT_TRUE(check.state().isLoading);
    check.startCheck();
    ASSERT_TRUE(shows("198.51.100.2"));
    // The first lookup's connection was closed by the client.
    EXPECT_TRUE(waitFor([&] {
        const auto seen = server.requests();
        return !seen.empty() && seen[0].peerClosed;
    }));
    EXPECT_EQ(check.checkSession(), 2);
    for (const auto& state : states) {
        EXPECT_TRUE(state.isLoading || state.ipInfo) << "no answer shown between the checks";
    }
}

TEST_F(NetworkDetectionTest, WhileTheProxyStaysOffAKnownAddressIsNotLookedUpAgain) {
    NetworkDetection& check = make();
    check.startCheck();  // the first check always runs
    ASSERT_TRUE(shows("203.0.113.1"));
    const std::size_t published = states.size();

    check.startCheck();
    ASSERT_TRUE(settled());
    test::drainPostedEvents();
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(states.size(), published);  // no progress shown either
    EXPECT_EQ(check.checkSession(), 1);

    running = true;  // a check with the proxy on runs ...
    check.startCheck();
    ASSERT_TRUE(shows("203.0.113.2"));
    running = false;  // ... and so does the next one with it off again
    check.startCheck();
    ASSERT_TRUE(shows("203.0.113.3"));
    check.startCheck();
    ASSERT_TRUE(settled());
    test::drainPostedEvents();
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(NetworkDetectionTest, BeforeStartUpHasFinishedNothingIsChecked) {
    init = false;
    NetworkDetection& check = make();
    check.startCheck();
    ASSERT_TRUE(settled());
    test::drainPostedEvents();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(states.empty());
}

TEST_F(NetworkDetectionTest, WithoutAnAnswerTheCheckingFormStaysAWhileThenNoAnswerShows) {
    script = [](int) { return Reply::text(503, "busy"); };
    NetworkDetection& check = make();
    check.startCheck();
    ASSERT_TRUE(waitFor([&] { return !check.state().isLoading; }));
    EXPECT_EQ(check.state(), (NetworkDetectionState{false, std::nullopt}));
    // Checking from the start until then: one change only.
    EXPECT_EQ(states.size(), 1u);
}

TEST_F(NetworkDetectionTest, ACheckWithinTheNoAnswerWaitNeverShowsNoAnswer) {
    // The first lookup fails; the second answers after a while.
    script = [](int n) {
        return n == 1 ? Reply::text(503, "busy") : Reply::json(200, answer("192.0.2.9")).after(500ms);
    };
    NetworkDetection& check = make();
    check.startCheck();
    ASSERT_TRUE(waitFor([&] {
        const auto seen = server.requests();
        return seen.size() == 1;
    }));
    // Within the 300 ms no-answer wait (the first reply is immediate).
    ASSERT_TRUE(waitFor([&] { return check.checkSession() == 1 && served.load() == 1; }));
    check.startCheck();
    ASSERT_TRUE(shows("192.0.2.9"));
    for (const auto& state : states) {
        EXPECT_TRUE(state.isLoading || state.ipInfo) << "no answer flashed between the checks";
    }
}

TEST_F(NetworkDetectionTest, GoingAwayCancelsTheRunningLookup) {
    script = [](int) { return Reply::silence(); };
    NetworkDetection& check = make();
    check.startCheck();
    ASSERT_TRUE(waitFor([&] {
        const auto seen = server.requests();
        return seen.size() == 1;
    }));
    detection.reset();
    EXPECT_TRUE(waitFor([&] {
        const auto seen = server.requests();
        return seen[0].peerClosed;
    }));
    // The cancelled lookup unwinds instead of staying suspended.
    EXPECT_TRUE(waitFor([&] { return *lookupsEnded == 1; }));
}

}  // namespace
}  // namespace brisel
