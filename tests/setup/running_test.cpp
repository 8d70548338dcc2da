// Switching the proxy on and off over the real stand-in core: the local
// clock, the listener steps on the running queue, superseded requests, and
// the start-up decision.

#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"
#include "tests/setup/setup_harness.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::SetupRoad;

// Whether something accepts connections on the port of 127.0.0.1.
bool listening(quint16 port) {
    // A new socket for each call, so no earlier connection affects the answer. The wait blocks for
    // up to 2 s, which works because the listener lives in the core's process and not in this
    // thread.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

// Gives each test a connected core with a free mixed port, but with no profile pushed and no
// listener started, so the tests can check absolute call counts.
class Running : public SetupRoad {
  protected:
    void SetUp() override {
        SetupRoad::SetUp();
        // Set after the base SetUp and before anything is pushed, so the core never sees another
        // port.
        state.options.mixedPort = test::freePort();
        build();
        startCore();
    }
};

TEST_F(Running, SwitchingOnBeforeStartUpNeedsInitialize) {
    state.initialised = false;
    await(setup->setRunning(true));
    EXPECT_FALSE(state.runTime.has_value());
    EXPECT_EQ(handler->count("startListener"), 0);
    // The refused request leaves the start-up decision open; the call with initialize below is
    // what settles it.
    EXPECT_TRUE(state.initStatusPending);

    await(setup->setRunning(true, /*initialize=*/true));
    EXPECT_TRUE(state.runTime.has_value());
    EXPECT_EQ(handler->count("startListener"), 1);
    // A total of 1 also shows that the refused call above pushed nothing.
    EXPECT_EQ(handler->count("setupConfig"), 1);
    EXPECT_FALSE(state.initStatusPending);
    EXPECT_TRUE(listening(static_cast<quint16>(state.options.mixedPort)));
}

TEST_F(Running, ASupersededStartIsSkipped) {
    await(setup->applyProfile());
    // The first start is on its way to the core; the second waits behind it
    // and is superseded by the stop before its turn.
    auto first = futureOf(setup->setRunning(true));
    // futureOf is used without awaiting, so all three requests are pending together and their
    // order is the order of these lines.
    auto second = futureOf(setup->setRunning(true));
    auto off = futureOf(setup->setRunning(false));
    ASSERT_TRUE(test::settle(first));
    ASSERT_TRUE(test::settle(second));
    ASSERT_TRUE(test::settle(off));
    // Of the two starts only the first reached the core, so there is one listener to stop and the
    // stop has to be carried out.
    EXPECT_EQ(handler->count("startListener"), 1);
    EXPECT_EQ(handler->count("stopListener"), 1);
    // Nothing follows the stop, so its follow-ups, resetting and clearing the traffic, run once.
    // The next test shows them skipped when a start comes after it.
    EXPECT_EQ(handler->count("resetTraffic"), 1);
    EXPECT_EQ(state.trafficClears, 1);
    EXPECT_FALSE(state.runTime.has_value());
    EXPECT_FALSE(setup->startTime().has_value());
}

TEST_F(Running, OffThenOnSkipsTheStopsFollowUps) {
    await(setup->setRunning(true));
    const QDateTime firstStart = *setup->startTime();
    auto off = futureOf(setup->setRunning(false));
    // Requested before the stop has settled, so by the time the stop would do its follow-ups the
    // proxy is wanted on again.
    auto on = futureOf(setup->setRunning(true));
    ASSERT_TRUE(test::settle(off));
    ASSERT_TRUE(test::settle(on));
    EXPECT_EQ(state.trafficClears, 0);
    EXPECT_EQ(handler->count("resetTraffic"), 0);
    ASSERT_TRUE(setup->startTime().has_value());
    // Equality is allowed, since both starts can fall within the same millisecond.
    EXPECT_GE(*setup->startTime(), firstStart);
    EXPECT_TRUE(state.runTime.has_value());
}

TEST_F(Running, TheClockTicksAndASuspendedStartStillPushes) {
    state.suspended = true;
    await(setup->setRunning(true));
    EXPECT_EQ(handler->count("startListener"), 0);
    // The run time is kept on this side, so it has a value even though the core was not asked to
    // start a listener.
    ASSERT_TRUE(state.runTime.has_value());
    const std::int64_t first = *state.runTime;
    // value_or keeps the poll from reading an empty optional; a cleared clock counts as 0 and so
    // as not having advanced.
    ASSERT_TRUE(test::waitFor([&] { return state.runTime.value_or(0) > first; }));
    // The debounced forced push runs although no listener was started.
    ASSERT_TRUE(test::waitFor([&] { return handler->count("setupConfig") == 1; }));
    EXPECT_FALSE(listening(static_cast<quint16>(state.options.mixedPort)));
}

TEST_F(Running, StartUpAppliesOrSwitchesOnByAutoRun) {
    struct Case {
        bool autoRun;
        bool running;
        int listenerStarts;
    };
    // Both rounds push the setup once. Without autoRun the proxy stays off and no listener starts;
    // with it, one listener starts and the run time is set.
    for (const Case c : {Case{false, false, 0}, Case{true, true, 1}}) {
        SCOPED_TRACE(c.autoRun);
        state.app.autoRun = c.autoRun;
        // Set again in each round, because initStatus does nothing while it is false, as the end
        // of this test checks.
        state.initStatusPending = true;
        const int pushes = handler->count("setupConfig");
        const int starts = handler->count("startListener");
        await(setup->initStatus());
        EXPECT_EQ(handler->count("setupConfig"), pushes + 1);
        EXPECT_EQ(handler->count("startListener"), starts + c.listenerStarts);
        EXPECT_EQ(state.runTime.has_value(), c.running);
        // Switches the proxy off again, so that a run time left by one round cannot satisfy the
        // checks of what follows.
        await(setup->setRunning(false));
    }
    // Start-up runs once: a later call changes nothing.
    state.initStatusPending = false;
    const int pushes = handler->count("setupConfig");
    await(setup->initStatus());
    EXPECT_EQ(handler->count("setupConfig"), pushes);
}

TEST_F(Running, ARefusedListenerSwitchesTheProxyOffWithOneNotice) {
    // Something else holds the mixed port.
    QTcpServer squatter;
    // Port 0 lets the system pick a free port. The server stays in scope to the end of the test,
    // so the port is taken in every round.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    // Replaces the port chosen in SetUp. The core is already running, but the new port still takes
    // effect because it is read when the proxy is switched on.
    state.options.mixedPort = squatter.serverPort();
    const std::string port = std::to_string(squatter.serverPort());
    // The notice is in the interface language.
    const std::pair<const char*, const char*> languages[] = {
        {"en", "The core could not listen on port "},
        {"zh_CN", "内核无法监听端口 "},
        {"ja", "コアがポート "},
        {"ru", "Ядро не смогло прослушивать порт "},
    };
    l10n::MessageState messages;
    const l10n::ScopedMessageState bound(messages);
    for (const auto& [language, start] : languages) {
        AppLocalizations::load(Locale::fromString(QString::fromLatin1(language)));
        for (const bool initialize : {true, false}) {
            SCOPED_TRACE(std::string(language) + (initialize ? " initialize" : ""));
            // Four languages with two ways of switching on make eight rounds, and each must add
            // exactly one notice of its own.
            state.notices.clear();
            await(setup->setRunning(true, initialize));
            EXPECT_FALSE(state.runTime.has_value());
            EXPECT_FALSE(setup->isRunning());
            ASSERT_EQ(state.notices.size(), 1u);
            // rfind with position 0 tests for a prefix, so the notice must begin with the
            // translated text and the port; whatever follows is left open.
            EXPECT_EQ(state.notices[0].rfind(start + port, 0), 0u) << state.notices[0];
        }
    }
}

TEST_F(Running, ACoreThatDoesNotAnswerTheStartSwitchesTheProxyOffWithOneNotice) {
    await(setup->applyProfile());
    // The stop is left unanswered too, so switching off after the failed start cannot rely on the
    // core either, and its failure must not add a second notice.
    handler->unanswered = {"startListener", "stopListener"};
    state.notices.clear();
    await(setup->setRunning(true));
    EXPECT_FALSE(state.runTime.has_value());
    EXPECT_FALSE(setup->isRunning());
    ASSERT_EQ(state.notices.size(), 1u);
    EXPECT_NE(state.notices[0].find("did not answer"), std::string::npos) << state.notices[0];
}

TEST_F(Running, AFailedFirstStartIsReportedAndSwitchedOff) {
    // The core cannot read the profile: the setup fails before its push.
    ASSERT_TRUE(QFile::remove(appPath().getProfilePath(std::int64_t{101})));
    // With initialize set, the setup runs as part of switching on, so its failure has to undo the
    // start: no run time remains and the user gets one notice.
    await(setup->setRunning(true, true));
    EXPECT_FALSE(state.runTime.has_value());
    EXPECT_EQ(handler->count("setupConfig"), 0);
    ASSERT_EQ(state.notices.size(), 1u);
    EXPECT_FALSE(state.notices[0].empty());
}

}  // namespace
}  // namespace brisel
