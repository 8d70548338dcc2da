// The RPC client over a real transport and binding whose bridge the test
// drives, standing where the core would: it reads the requests sent and pushes
// replies, callbacks and garbage.

#include "app/core/core_rpc_client.h"
#include "tests/core/core_test_support.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::FakeBridge;
using test::LogRecorder;

const QString kRpcPipe = QStringLiteral(R"(\\.\pipe\BriselCore_0123456789abcdef0123456789abcdef)");

class RpcClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto transport = std::make_shared<IPCCoreTransport>(kRpcPipe, bridge.calls(), 5s);
        binding = std::make_unique<DesktopCoreTransportBinding>(transport);
        auto opening = futureOf(binding->open());
        bridge.pushBytes({0});
        ASSERT_TRUE(test::settle(opening));
        connect();
        makeClient({});
    }

    void makeClient(CoreRpcTimings timings, std::size_t inlineFrameLimit = CoreRpcClient::kInlineFrameLimit) {
        client = std::make_unique<CoreRpcClient>(
            *binding, [this](const Json& args) { messages.push_back(args); }, timings, inlineFrameLimit);
    }
    void connect() { bridge.pushBytes({1, 0x39, 0x30, 0, 0}); }

    Future<std::optional<Json>> call(CoreMethod method, std::optional<Json> args = std::nullopt,
                                     std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                     CoreResultKind expect = CoreResultKind::any) {
        return futureOf(client->invoke(method, std::move(args), timeout, expect));
    }
    // Waits until `count` requests have gone out.
    bool sentCount(std::size_t count) {
        return test::waitFor([&] { return bridge.sent.size() >= count; });
    }
    std::string sentId(std::size_t index) {
        return Json::parse(bridge.sent.at(index).toStdString()).at("id");
    }
    void pushJson(const std::string& text) {
        bridge.push(QByteArray("\x03") + QByteArray::fromStdString(text));
    }
    void reply(const std::string& id, const Json& result) {
        pushJson(Json{{"id", id}, {"result", result}}.dump());
    }

    FakeBridge bridge;
    LogRecorder log;
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    std::vector<Json> messages;
};

std::string codeOf(const Future<std::optional<Json>>& f) {
    try {
        f.result();
    } catch (const CoreMethodException& e) {
        return e.code() + " / " + e.message() + " / " + (e.details() ? e.details()->dump() : "null");
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no failure";
}

TEST_F(RpcClientTest, RequestTextAndIdsAreExact) {
    auto first = call(CoreMethod::getIsInit);
    ASSERT_TRUE(sentCount(1));
    EXPECT_EQ(bridge.sent[0].toStdString(), R"({"id":"1","method":"getIsInit","arguments":null})");
    auto second =
        call(CoreMethod::asyncTestDelay, Json{{"proxy-name", "P"}, {"timeout", 5000}, {"test-url", "U"}});
    ASSERT_TRUE(sentCount(2));
    EXPECT_EQ(
        bridge.sent[1].toStdString(),
        R"({"id":"2","method":"asyncTestDelay","arguments":{"proxy-name":"P","timeout":5000,"test-url":"U"}})");
    reply("2", Json{{"name", "P"}});
    reply("1", true);
    ASSERT_TRUE(test::settle(first) && test::settle(second));
    EXPECT_EQ(first.result(), Json(true));
    EXPECT_EQ(second.result(), (Json{{"name", "P"}}));
    EXPECT_EQ(client->pendingCount(), 0u);
}

struct ReplyCase {
    const char* name;
    std::string reply;  // %ID% stands for the request's id
    std::string outcome;
};

TEST_F(RpcClientTest, ReadsEachReplyShape) {
    const std::vector<ReplyCase> cases = {
        {"null result", R"({"id":"%ID%","result":null})", "absent"},
        {"missing result", R"({"id":"%ID%"})", "absent"},
        {"object result", R"({"id":"%ID%","result":{"a":1}})", R"({"a":1})"},
        {"error as text is no error", R"({"id":"%ID%","result":"r","error":"oops"})", R"("r")"},
        {"error object without details", R"({"id":"%ID%","error":{"code":"x","message":"y"}})",
         "failed x / y / null"},
        {"error object with details", R"({"id":"%ID%","error":{"code":"x","message":"y","details":[1]}})",
         "failed x / y / [1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t index = bridge.sent.size();
        auto f = call(CoreMethod::getConfig, Json("path"));
        ASSERT_TRUE(sentCount(index + 1));
        std::string text = c.reply;
        text.replace(text.find("%ID%"), 4, sentId(index));
        pushJson(text);
        ASSERT_TRUE(test::settle(f));
        std::string outcome;
        if (f.isFailed()) {
            outcome = "failed " + codeOf(f);
        } else {
            outcome = f.result() ? f.result()->dump() : "absent";
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST_F(RpcClientTest, GarbageIsLoggedAndDropped) {
    makeClient({.defaultTimeout = 200ms});
    auto f = call(CoreMethod::getIsInit);
    ASSERT_TRUE(sentCount(1));
    const std::string id = sentId(0);
    pushJson(R"({"id":)" + id + R"(,"result":true})");  // a number id: does not read
    pushJson("[1,2]");
    pushJson("{not json");
    bridge.push(QByteArray("\x03{\"id\":\"") + QByteArray::fromStdString(id) + "\",\"result\":\"\xFF\"}");
    pushJson(R"({"method":"noSuchMethod","arguments":null})");
    pushJson(R"({"method":"getProxies","arguments":null})");
    const auto parseFailures = log.matching("Failed to parse transport data: ", LogLevel::error);
    ASSERT_EQ(parseFailures.size(), 5u);
    EXPECT_EQ(parseFailures[1], "Failed to parse transport data: Core transport data is not an object");
    EXPECT_EQ(log.matching("Unknown core callback method: ", LogLevel::warning),
              std::vector<std::string>{"Unknown core callback method: getProxies"});
    // The call still waits for its reply and then times out.
    ASSERT_TRUE(test::settle(f));
    EXPECT_FALSE(f.isFailed());
    EXPECT_FALSE(f.result());
}

TEST_F(RpcClientTest, DeeplyNestedDataIsRefusedAndTheCallGoesOn) {
    auto f = call(CoreMethod::getConfig, Json("path"));
    ASSERT_TRUE(sentCount(1));
    const std::string id = sentId(0);
    // A reply and a callback nested far too deep are refused as unreadable.
    const std::string deep(100'000, '[');
    pushJson(R"({"id":")" + id + R"(","result":)" + deep + std::string(100'000, ']') + "}");
    pushJson(R"({"method":"message","arguments":)" + deep + std::string(100'000, ']') + "}");
    // Frames that large are read on a worker.
    ASSERT_TRUE(test::waitFor(
        [&] { return log.matching("Failed to parse transport data: ", LogLevel::error).size() >= 2; }));
    const auto failures = log.matching("Failed to parse transport data: ", LogLevel::error);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("JSON nests deeper than 256 levels"), std::string::npos) << failures[0];
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(f.isCompleted());
    // A reply within the cap still completes the call.
    const Json result = Json::parse(std::string(200, '[') + std::string(200, ']'));
    reply(id, result);
    ASSERT_TRUE(test::settle(f));
    EXPECT_EQ(f.result(), result);
}

TEST_F(RpcClientTest, MessageCallbacksReachTheSinkInOrder) {
    pushJson(R"({"method":"message","arguments":{"type":"loaded","data":"a"}})");
    pushJson(R"({"id":"9","method":"message","arguments":[{"type":"loaded","data":"b"},3]})");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (Json{{"type", "loaded"}, {"data", "a"}}));
    EXPECT_EQ(messages[1], Json::parse(R"([{"type":"loaded","data":"b"},3])"));
}

// A text of `size` characters, to make a frame larger than the inline limit.
std::string padding(std::size_t size) { return std::string(size, 'x'); }

TEST_F(RpcClientTest, FramesAreHandledInArrivalOrderWhereverTheyAreRead) {
    struct Case {
        const char* name;
        std::size_t inlineLimit;
    };
    // Every frame on the worker; large frames on the worker and small ones
    // inline unless a large one waits before them.
    const std::vector<Case> cases = {{"all on the worker", 0}, {"large ones on the worker", 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Callbacks and unreadable frames are handled as they are read: one
        // trace shows their order.
        std::vector<std::string> trace;
        CoreLogWatcher watcher([&](LogLevel, const QString& text) {
            if (text.startsWith(QStringLiteral("Failed to parse"))) trace.push_back("garbage");
        });
        client = std::make_unique<CoreRpcClient>(
            *binding, [&](const Json& args) { trace.push_back(args.at("n").get<std::string>()); },
            CoreRpcTimings{}, c.inlineLimit);
        auto message = [](const std::string& n, std::size_t pad) {
            return Json{{"method", "message"}, {"arguments", {{"n", n}, {"pad", padding(pad)}}}}.dump();
        };
        pushJson(message("1 large", 10'000));
        pushJson(message("2 small", 0));
        pushJson("{not json");
        pushJson("[" + std::string(10'000, ' ') + "1]");  // large, not an object
        pushJson(message("3 large", 20'000));
        pushJson(message("4 small", 0));
        EXPECT_GT(client->waitingCount(), 0u);  // the small ones wait behind the large
        ASSERT_TRUE(test::waitFor([&] { return trace.size() == 6; }));
        EXPECT_EQ(trace, (std::vector<std::string>{"1 large", "2 small", "garbage", "garbage", "3 large",
                                                   "4 small"}));
        EXPECT_EQ(client->waitingCount(), 0u);

        // Replies complete their calls in the order they came, the large
        // one's result whole.
        const std::size_t first = bridge.sent.size();
        std::vector<std::string> completed;
        std::vector<Future<std::optional<Json>>> calls;
        for (int i = 0; i < 3; ++i) {
            calls.push_back(call(CoreMethod::getConfig, Json(i)));
            calls.back().onCompleted([&completed, i] { completed.push_back(std::to_string(i)); });
        }
        ASSERT_TRUE(sentCount(first + 3));
        const Json large = Json{{"pad", padding(30'000)}};
        reply(sentId(first + 1), large);
        reply(sentId(first + 0), 0);
        reply(sentId(first + 2), 2);
        ASSERT_TRUE(test::settle(calls[0]) && test::settle(calls[1]) && test::settle(calls[2]));
        EXPECT_EQ(completed, (std::vector<std::string>{"1", "0", "2"}));
        EXPECT_EQ(calls[1].result(), large);
        EXPECT_EQ(calls[0].result(), Json(0));
        EXPECT_EQ(client->pendingCount(), 0u);
        client.reset();  // its sink writes to this turn's trace
    }
}

TEST_F(RpcClientTest, ADisconnectWaitsBehindTheFramesBeforeItAndEndsOnlyTheCallsPendingThen) {
    makeClient({}, 0);
    auto answered = call(CoreMethod::getProxies);
    auto unanswered = call(CoreMethod::getMemory);
    ASSERT_TRUE(sentCount(2));
    reply(sentId(0), Json{{"pad", padding(50'000)}});
    bridge.pushBytes({2});
    // The reply is still being read: the disconnect waits behind it, and a
    // call made now is not one it ends; it waits for the next connection.
    EXPECT_EQ(client->waitingCount(), 2u);
    auto later = call(CoreMethod::getIsInit);
    ASSERT_TRUE(test::settle(answered) && test::settle(unanswered));
    EXPECT_EQ(answered.result(), (Json{{"pad", padding(50'000)}}));
    EXPECT_EQ(codeOf(unanswered), "transport_disconnected / Core transport disconnected / null");
    EXPECT_FALSE(later.isCompleted());
    EXPECT_EQ(client->pendingCount(), 1u);
    connect();
    ASSERT_TRUE(sentCount(3));
    reply(sentId(2), true);
    ASSERT_TRUE(test::settle(later));
    EXPECT_EQ(later.result(), Json(true));

    // A transport failure behind a frame likewise.
    auto failing = call(CoreMethod::getMemory);
    ASSERT_TRUE(sentCount(4));
    pushJson(R"({"method":"message","arguments":{"n":"before"}})");
    bridge.push(
        QByteArray("\x04"
                   "pipe broke"));
    EXPECT_FALSE(failing.isCompleted());
    ASSERT_TRUE(test::settle(failing));
    EXPECT_EQ(codeOf(failing), R"(transport_error / Core transport failed / "IPC error: pipe broke")");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (Json{{"n", "before"}}));
}

TEST_F(RpcClientTest, FramesWaitingOrBeingReadAreDroppedWhenTheClientClosesOrGoes) {
    // 0: closed, then destroyed; 1: destroyed while a read runs.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        makeClient({}, 0);
        messages.clear();
        const std::size_t first = bridge.sent.size();
        auto pending = call(CoreMethod::getProxies);
        ASSERT_TRUE(sentCount(first + 1));
        // Large enough that its read is still under way below.
        reply(sentId(first), Json{{"pad", padding(8'000'000)}});
        pushJson(R"({"method":"message","arguments":{"n":"late"}})");
        EXPECT_EQ(client->waitingCount(), 2u);
        if (destroy) {
            client.reset();
        } else {
            test::await(client->close());
            EXPECT_EQ(client->waitingCount(), 0u);
        }
        ASSERT_TRUE(test::settle(pending));
        EXPECT_EQ(codeOf(pending), "transport_disconnected / Core RPC client is closed / null");
        // The read ends on its worker; nothing of it reaches anyone.
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_TRUE(test::drainPostedEvents());
        EXPECT_TRUE(messages.empty());
        if (!destroy) {
            EXPECT_EQ(client->pendingCount(), 0u);
        }
    }
}

TEST_F(RpcClientTest, ConnectionsAreReadOnAWorkerAndABadEntryFailsTheRead) {
    makeClient({}, 0);
    test::CoreRpcHandler handler(*client);
    CoreController controller(handler, appPath());
    auto entry = [](const std::string& id) {
        TrackerInfo info;
        info.id = id;
        info.chains = {"Proxy"};
        return info.toJson();
    };
    Json bad = entry("x");
    bad["id"] = 5;
    struct Case {
        const char* name;
        Json result;
        std::string outcome;  // the ids read, or the failure
    };
    const std::vector<Case> cases = {
        {"in order", Json{{"connections", {entry("a"), entry("b"), entry("c")}}}, "a b c"},
        {"items that are no objects are skipped", Json{{"connections", {entry("a"), 3, entry("b")}}}, "a b"},
        {"no list", Json{{"connections", "none"}}, ""},
        {"null list", Json{{"connections", nullptr}}, ""},
        {"an entry that does not read", Json{{"connections", {entry("a"), bad}}}, "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t index = bridge.sent.size();
        auto reading = futureOf(controller.getConnections());
        ASSERT_TRUE(sentCount(index + 1));
        reply(sentId(index), c.result);
        ASSERT_TRUE(test::settle(reading));
        std::string outcome;
        if (reading.isFailed()) {
            outcome = "failed";
            try {
                reading.result();
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find("id"), std::string::npos) << e.what();
            }
        } else {
            for (const auto& info : reading.result()) outcome += (outcome.empty() ? "" : " ") + info.id;
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST_F(RpcClientTest, TimeOutYieldsAbsentWithOneWarning) {
    auto f = call(CoreMethod::getIsInit, std::nullopt, 30ms);
    ASSERT_TRUE(test::settle(f));
    EXPECT_FALSE(f.isFailed());
    EXPECT_FALSE(f.result());
    const auto warnings = log.matching("Core method getIsInit timed out after ", LogLevel::warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].back(), 's');
    EXPECT_EQ(client->pendingCount(), 0u);
    // A late reply is ignored.
    reply(sentId(0), true);
    EXPECT_EQ(client->pendingCount(), 0u);
}

struct ExtensionCase {
    const char* name;
    std::chrono::milliseconds maxExtension;
    std::chrono::milliseconds timeout;
    // The call waited well past its own time-out.
    bool extended;
};

TEST_F(RpcClientTest, OtherRepliesExtendACallOnlyUpToItsHardCap) {
    const std::vector<ExtensionCase> cases = {
        // t = 300 ms, hard cap 3 t = 900 ms: steady replies to other calls
        // keep the silent call waiting past its own time-out.
        {"extended up to the hard cap", 10s, 300ms, true},
        // No extension: the same traffic does not help.
        {"without extension", 0ms, 100ms, false},
    };
    const std::string timedOut = "Core method getIsInit timed out after ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeClient({.maxExtension = c.maxExtension});
        const std::size_t warnings = log.matching(timedOut, LogLevel::warning).size();
        std::size_t sent = bridge.sent.size();
        QElapsedTimer watch;
        watch.start();
        auto silent = call(CoreMethod::getIsInit, std::nullopt, c.timeout);
        ASSERT_TRUE(sentCount(++sent));
        // Far past any cap here: a call that never ends fails the case
        // instead of running until the test runner's limit.
        const QDeadlineTimer bound(60s);
        while (!silent.isCompleted()) {
            ASSERT_FALSE(bound.hasExpired()) << "the silent call never ended";
            auto other = call(CoreMethod::getMemory, std::nullopt, 5s);
            ASSERT_TRUE(sentCount(sent + 1));
            reply(sentId(sent), 1);
            ++sent;
            ASSERT_TRUE(test::settle(other));
            // A reply resumes its call at once; one turn of the loop lets the
            // silent call's timer fire when it is due.
            QCoreApplication::processEvents();
        }
        // It ended as a time-out: absent, with its one warning.
        EXPECT_FALSE(silent.result());
        EXPECT_EQ(log.matching(timedOut, LogLevel::warning).size(), warnings + 1);
        if (c.extended) {
            EXPECT_GT(watch.elapsed(), 450);  // well past t: it was extended
        }
    }
}

TEST_F(RpcClientTest, DisconnectFailsEveryPendingCallThenCallsWaitForTheNextConnection) {
    auto a = call(CoreMethod::getIsInit);
    auto b = call(CoreMethod::getMemory);
    ASSERT_TRUE(sentCount(2));
    bridge.pushBytes({2});
    ASSERT_TRUE(test::settle(a) && test::settle(b));
    EXPECT_EQ(codeOf(a), "transport_disconnected / Core transport disconnected / null");
    EXPECT_EQ(codeOf(b), "transport_disconnected / Core transport disconnected / null");
    EXPECT_EQ(client->pendingCount(), 0u);

    auto later = call(CoreMethod::getIsInit);
    // The call has started and waits for a connection: it is pending, and
    // once the events queued so far have run, still nothing has been sent.
    EXPECT_EQ(client->pendingCount(), 1u);
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_FALSE(later.isCompleted());
    EXPECT_EQ(bridge.sent.size(), 2u);  // nothing sent while no core is connected
    connect();
    ASSERT_TRUE(sentCount(3));
    reply(sentId(2), false);
    ASSERT_TRUE(test::settle(later));
    EXPECT_EQ(later.result(), Json(false));
}

TEST_F(RpcClientTest, NoConnectionWithinTheWaitYieldsAbsent) {
    makeClient({.connectionWait = 30ms});
    bridge.pushBytes({2});
    auto f = call(CoreMethod::getIsInit);
    ASSERT_TRUE(test::settle(f));
    EXPECT_FALSE(f.isFailed());
    EXPECT_FALSE(f.result());
    EXPECT_TRUE(bridge.sent.empty());
    EXPECT_EQ(log.matching("Core method getIsInit timed out after ").size(), 1u);
}

TEST_F(RpcClientTest, TransportFailureFailsPendingAndLaterCalls) {
    auto pending = call(CoreMethod::getIsInit);
    ASSERT_TRUE(sentCount(1));
    bridge.push(
        QByteArray("\x04"
                   "pipe broke"));
    ASSERT_TRUE(test::settle(pending));
    EXPECT_EQ(codeOf(pending), R"(transport_error / Core transport failed / "IPC error: pipe broke")");
    // Still connected as far as the transport knows: a new call is sent.
    // Once disconnected, the kept failure answers at once.
    bridge.pushBytes({2});
    auto later = call(CoreMethod::getMemory);
    ASSERT_TRUE(test::settle(later));
    EXPECT_EQ(codeOf(later),
              R"(transport_error / Unable to send getMemory to Core / "IPC error: pipe broke")");
}

TEST_F(RpcClientTest, SendFailureAndWrongResultTypeAreTransportErrors) {
    bridge.sendError = QStringLiteral("no peer connected");
    auto refused = call(CoreMethod::startListener);
    ASSERT_TRUE(test::settle(refused));
    EXPECT_EQ(codeOf(refused),
              R"(transport_error / Unable to send startListener to Core / "no peer connected")");
    bridge.sendError.clear();

    auto wrong = call(CoreMethod::getIsInit, std::nullopt, std::nullopt, CoreResultKind::boolean);
    ASSERT_TRUE(sentCount(2));
    reply(sentId(1), "yes");
    ASSERT_TRUE(test::settle(wrong));
    EXPECT_EQ(
        codeOf(wrong),
        R"(transport_error / Core answered getIsInit with a result of the wrong type / "expected a truth value, got string")");
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(RpcClientTest, CloseFailsPendingAndLaterCalls) {
    auto pending = call(CoreMethod::getIsInit);
    ASSERT_TRUE(sentCount(1));
    test::await(client->close());
    test::await(client->close());
    ASSERT_TRUE(test::settle(pending));
    EXPECT_EQ(codeOf(pending), "transport_disconnected / Core RPC client is closed / null");
    auto after = call(CoreMethod::getIsInit);
    ASSERT_TRUE(test::settle(after));
    EXPECT_EQ(codeOf(after), "transport_disconnected / Core RPC client is closed / null");
    EXPECT_EQ(bridge.sent.size(), 1u);
}

TEST(CoreFailureLogLevel, DebugOnlyForTimeOutsAndAnAbsentCore) {
    const std::vector<std::pair<std::exception_ptr, LogLevel>> cases = {
        {std::make_exception_ptr(CoreTimeoutError(QStringLiteral("t"), 1ms)), LogLevel::debug},
        {std::make_exception_ptr(CoreMethodException("transport_error", "m")), LogLevel::debug},
        {std::make_exception_ptr(CoreMethodException("transport_disconnected", "m")), LogLevel::debug},
        {std::make_exception_ptr(CoreMethodException("empty_result", "m")), LogLevel::warning},
        {std::make_exception_ptr(CoreMethodException("bad_config", "m")), LogLevel::warning},
        {std::make_exception_ptr(std::runtime_error("x")), LogLevel::warning},
    };
    for (const auto& [error, level] : cases) {
        EXPECT_EQ(CoreRpcClient::coreFailureLogLevel(error), level);
    }
}

TEST(CoreRpcRecords, TextFormsAndReading) {
    EXPECT_STREQ(CoreMethodException("x", "y").what(), "CoreMethodException(x, y, null)");
    EXPECT_STREQ(CoreMethodException("x", "y", Json("d")).what(), "CoreMethodException(x, y, d)");
    EXPECT_THROW(CoreMethodCall::fromJson(Json::parse(R"({"method":"GetProxies"})")), std::exception);
    EXPECT_EQ(CoreMethodCall::fromJson(Json::parse(R"({"method":"getProxies"})")).method,
              CoreMethod::getProxies);
    EXPECT_EQ(enumValues<CoreMethod>().size(), 33u);
    EXPECT_EQ(coreMethodWireName(enumValues<CoreMethod>()[1]), "initTandrel");
    EXPECT_EQ(enumDebugString(CoreMethod::updateDns), "CoreMethod.updateDns");
    EXPECT_THROW(CoreMethodError::fromJson(Json::parse(R"({"code":1,"message":"m"})")), std::exception);
}

}  // namespace
}  // namespace brisel
