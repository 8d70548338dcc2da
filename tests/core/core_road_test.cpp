// The core road end to end: the real IPC bridge library serving a real
// socket, and the stand-in core started as a process with the pipe name, as
// the lifecycle starts it.

#include "app/common/service_slot.h"
#include "app/core/core_rpc_client.h"
#include "app/core/desktop/desktop_core_records.h"
#include "tests/core/core_test_support.h"
#include "tests/support/build_paths.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::EventRecorder;

QString corePath() { return brisel::test::programPath("/OmbrixCore"); }

class CoreRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bridge->init(brisel::test::programPath("/") + IpcBridge::libraryFileName());
        pipe = QStringLiteral(R"(\\.\pipe\BriselCore_)") + createCoreSessionId();
        // The real bridge, with every request text recorded on its way.
        IpcBridgeCalls calls = IpcBridgeCalls::of(*bridge);
        auto send = calls.sendMessage;
        calls.sendMessage = [this, send](const QByteArray& bytes, IpcBridge::SendDone done) {
            sent.push_back(bytes);
            send(bytes, std::move(done));
        };
        auto post = calls.postMessage;
        calls.postMessage = [this, post](const QByteArray& bytes, IpcBridge::SendFailed failed) {
            sent.push_back(bytes);
            post(bytes, std::move(failed));
        };
        binding =
            std::make_unique<DesktopCoreTransportBinding>(std::make_shared<IPCCoreTransport>(pipe, calls));
        events = std::make_unique<EventRecorder<DesktopCoreTransportBinding>>(binding.get());
        client = std::make_unique<CoreRpcClient>(
            *binding, [this](const Json& args) { messages.push_back(args); },
            CoreRpcTimings{.defaultTimeout = test::kCoreStartBudget});
        await(binding->open());
    }

    void TearDown() override {
        await(client->close());
        await(binding->close());
        // A core still running ends by itself once the pipe has closed.
        if (coreExitCode) {
            test::expectCleanExit(core, *coreExitCode);
        }
    }

    // Starts the stand-in and waits for it to connect.
    TransportConnected startCore() {
        core.start(corePath(), {pipe});
        EXPECT_TRUE(core.waitForStarted(10000));
        return await(binding->waitUntilConnected(10s));
    }

    Future<std::optional<Json>> call(CoreMethod method, std::optional<Json> args = std::nullopt,
                                     CoreResultKind expect = CoreResultKind::any) {
        return futureOf(client->invoke(method, std::move(args), std::nullopt, expect));
    }
    std::optional<Json> result(CoreMethod method, std::optional<Json> args = std::nullopt) {
        auto f = call(method, std::move(args));
        EXPECT_TRUE(test::settle(f));
        return f.result();
    }

    Installed<IpcBridge> bridge;
    QString pipe;
    QProcess core;
    // How the core ends at tear-down; absent: the test ended it already.
    std::optional<int> coreExitCode = 0;
    std::vector<QByteArray> sent;
    std::vector<Json> messages;
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<EventRecorder<DesktopCoreTransportBinding>> events;
    std::unique_ptr<CoreRpcClient> client;
};

TEST_F(CoreRoadTest, ConnectedFrameCarriesTheCoresProcessId) {
    const TransportConnected connected = startCore();
    ASSERT_TRUE(connected.pid);
    EXPECT_EQ(static_cast<qint64>(*connected.pid), core.processId());
    EXPECT_EQ(connected.generation, 1);
    EXPECT_EQ(binding->state(), DesktopTransportState::connected);
}

TEST_F(CoreRoadTest, FirstRequestTextAndReply) {
    startCore();
    EXPECT_EQ(result(CoreMethod::getIsInit), Json(false));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].toStdString(), R"({"id":"1","method":"getIsInit","arguments":null})");
    // An error reply of the core reaches the caller as its code and message.
    auto refused = call(CoreMethod::message);
    ASSERT_TRUE(test::settle(refused));
    try {
        refused.result();
        ADD_FAILURE() << "expected the core's error";
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "unsupported_method");
    }
}

TEST_F(CoreRoadTest, RepliesAreMatchedByIdUnderConcurrentCalls) {
    startCore();
    // Each reply names the path it was asked about, so a mix-up shows.
    std::vector<Future<std::optional<Json>>> calls;
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i) {
        paths.push_back("/nonexistent/brisel-" + std::to_string(i) + ".yaml");
        calls.push_back(i % 2 == 0
                            ? call(CoreMethod::validateConfig, Json(paths.back()), CoreResultKind::text)
                            : call(CoreMethod::getMemory, std::nullopt, CoreResultKind::integer));
    }
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(test::settle(calls[i]));
        const auto value = calls[i].result();
        ASSERT_TRUE(value);
        if (i % 2 == 0) {
            EXPECT_NE(value->get<std::string>().find(paths[i]), std::string::npos) << value->dump();
        } else {
            EXPECT_GT(value->get<std::int64_t>(), 0);
        }
    }
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(CoreRoadTest, CoreExitFailsPendingCallsAndDisconnects) {
    startCore();
    // crash: the core answers, sends a crash event, then exits.
    auto crashed = call(CoreMethod::crash);
    ASSERT_TRUE(test::settle(crashed));
    EXPECT_EQ(crashed.result(), Json(true));
    ASSERT_TRUE(test::waitFor([&] { return binding->state() == DesktopTransportState::ready; }));
    EXPECT_EQ(events->events.back(), "disconnected #1");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().at(0).at("type"), "crash");
    test::expectCleanExit(core, 2);

    // A stopped core answers nothing; when it dies, the pending call fails.
    startCore();
    EXPECT_EQ(events->events.back(), "connected " + std::to_string(core.processId()) + " #2");
    ASSERT_EQ(::kill(static_cast<pid_t>(core.processId()), SIGSTOP), 0);
    auto pending = call(CoreMethod::getIsInit);
    ASSERT_TRUE(test::waitFor([&] { return client->pendingCount() == 1 && sent.size() == 2; }));
    test::killAndCheck(core);
    coreExitCode.reset();
    ASSERT_TRUE(test::settle(pending));
    try {
        pending.result();
        ADD_FAILURE() << "expected a failure";
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "transport_disconnected");
        EXPECT_EQ(e.message(), "Core transport disconnected");
    }
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(CoreRoadTest, CallTimesOutWhenNoCoreConnects) {
    client = std::make_unique<CoreRpcClient>(*binding, nullptr, CoreRpcTimings{.connectionWait = 50ms});
    auto f = call(CoreMethod::getIsInit);
    ASSERT_TRUE(test::settle(f));
    EXPECT_FALSE(f.result());
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace brisel
