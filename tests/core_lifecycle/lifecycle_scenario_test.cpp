// The lifecycle's scenarios with scripted launches and pushed pipe frames:
// overlapping requests, closing at every step, the peer checks, time-outs,
// leases whose exit was never confirmed, and lost sessions.

#include "tests/core_lifecycle/lifecycle_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::AutoReadyBridge;
using test::lifecycleFailure;
using test::ScriptedLauncher;
using test::ScriptedLease;
using test::settle;
using test::waitFor;

// Takes the lifecycle through start, restart, close and lost connections without a real process or
// pipe. A start needs two things from outside, a lease from the scripted launcher and a peer frame
// from the fake bridge, and it succeeds when the peer's pid equals the lease's. Tests therefore
// wait for the lease, push a connection and then settle the request's future. Signals record the
// phases and the lost sessions, while a failed start shows up in its own future. Tests with
// several cases build a new lifecycle for each.
const QString kPipe = QStringLiteral(R"(\\.\pipe\BriselCore_00112233445566778899aabbccddeeff)");

class LifecycleScenarioTest : public ::testing::Test {
  protected:
    // Starts with the default time-outs. A test that needs short ones calls make again, which
    // closes this lifecycle first.
    void SetUp() override { make({}); }

    // Also runs after tests that closed the lifecycle themselves; close then hands back the future
    // it already gave.
    void TearDown() override {
        if (lifecycle) {
            EXPECT_TRUE(settle(lifecycle->close()));
        }
    }

    // Replaces the launcher, the lifecycle and the recorded lists but keeps the bridge, so the
    // bridge's counts are best compared with a value read just before.
    void make(DesktopCoreTimeouts timeouts) {
        if (lifecycle) {
            EXPECT_TRUE(settle(lifecycle->close()));
        }
        launcher = std::make_shared<ScriptedLauncher>();
        // Both launcher slots hold the same object, so each launch is counted there whichever one
        // the resolver picks.
        auto resolver = std::make_shared<HelperServiceLauncherResolver>(
            launcher, launcher,
            []() -> QCoro::Task<HelperServiceReadiness> { co_return HelperServiceReadiness::notReady; });
        // Session ids are this counter padded with zeros to 32 digits: the first ends in 1, the
        // second in 2. The lambda takes a copy, so numbering begins again with each make.
        int counter = 0;
        lifecycle = std::make_unique<DesktopCoreLifecycle>(
            resolver, [this] { return std::make_shared<IPCCoreTransport>(kPipe, bridge.calls(), 5s); },
            timeouts,
            [counter]() mutable { return QStringLiteral("%1").arg(++counter, 32, 10, QLatin1Char('0')); });
        // Cleared only now because closing the old lifecycle recorded its last phases here too.
        phases.clear();
        failures.clear();
        QObject::connect(
            lifecycle.get(), &DesktopCoreLifecycle::stateChanged, lifecycle.get(),
            [this](std::shared_ptr<const DesktopCoreState> s) { phases.push_back(enumName(s->phase())); });
        QObject::connect(
            lifecycle.get(), &DesktopCoreLifecycle::failure, lifecycle.get(),
            [this](const DesktopCoreFailure& f) { failures.push_back(f.toString().toStdString()); });
    }

    // Waits for launch number `n` and connects its process.
    std::shared_ptr<ScriptedLease> launchAndConnect(std::size_t n) {
        // `n` counts from 1. The lease has to exist first because its pid goes into the frame:
        // 4100 for the first launch, 4101 for the second.
        EXPECT_TRUE(waitFor([&] { return launcher->leases.size() >= n; }));
        auto lease = launcher->leases.at(n - 1);
        // The frame has room for 32 bits of pid, lowest byte first: 4100 is 0x1004 and goes out as
        // 04 10 00 00.
        bridge.connectPeer(static_cast<std::uint32_t>(lease->pid()));
        return lease;
    }

    DesktopCorePhase phase() const { return lifecycle->state()->phase(); }

    // Declared before the lifecycle and so destroyed after it, as the lifecycle's transports call
    // into this bridge.
    AutoReadyBridge bridge;
    std::shared_ptr<ScriptedLauncher> launcher;
    std::unique_ptr<DesktopCoreLifecycle> lifecycle;
    std::vector<std::string_view> phases;
    std::vector<std::string> failures;
};

TEST_F(LifecycleScenarioTest, TwoStartsShareOneSession) {
    auto first = lifecycle->start();
    // No peer has connected yet, so this call meets a start that is still under way.
    auto second = lifecycle->start();
    launchAndConnect(1);
    ASSERT_TRUE(settle(first));
    ASSERT_TRUE(settle(second));
    EXPECT_FALSE(first.isFailed());
    EXPECT_FALSE(second.isFailed());
    EXPECT_EQ(launcher->starts, 1);
    EXPECT_EQ(launcher->pipeNames.at(0), kPipe);
    EXPECT_EQ(phase(), DesktopCorePhase::running);

    // Start while running: done at once, nothing launched.
    auto third = lifecycle->start();
    ASSERT_TRUE(settle(third));
    EXPECT_FALSE(third.isFailed());
    EXPECT_EQ(launcher->starts, 1);
    // Just two phases in all: neither the joined start nor the late one caused a change of its
    // own.
    EXPECT_EQ((std::vector<std::string_view>{"starting", "running"}), phases);
}

TEST_F(LifecycleScenarioTest, RestartDuringStartIsSatisfiedByTheFreshSession) {
    auto start = lifecycle->start();
    // Holds the restart back until the launch has begun, so that it lands in the middle of the
    // start.
    ASSERT_TRUE(waitFor([&] { return launcher->starts == 1; }));
    auto restart = lifecycle->restart();
    launchAndConnect(1);
    ASSERT_TRUE(settle(start));
    ASSERT_TRUE(settle(restart));
    EXPECT_FALSE(start.isFailed());
    EXPECT_FALSE(restart.isFailed());
    EXPECT_EQ(launcher->starts, 1);

    // A restart of the running session stops it and starts a new one.
    auto again = lifecycle->restart();
    auto second = launchAndConnect(2);
    ASSERT_TRUE(settle(again));
    EXPECT_FALSE(again.isFailed());
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    EXPECT_EQ(second->stops, 0);
    auto running = std::dynamic_pointer_cast<const DesktopCoreRunning>(lifecycle->state());
    ASSERT_TRUE(running);
    EXPECT_EQ(running->session().pid(), second->pid());
    // The restart that was absorbed by the first start used up no id; otherwise this one would end
    // in 3.
    EXPECT_EQ(running->session().id(), QStringLiteral("%1").arg(2, 32, 10, QLatin1Char('0')));
    EXPECT_EQ((std::vector<std::string_view>{"starting", "running", "stopping", "starting", "running"}),
              phases);
}

TEST_F(LifecycleScenarioTest, CloseDuringLaunchAbandonsTheStartAndStopsItsProcess) {
    // With the gate set, a launch is counted in starts but yields no lease until the gate opens.
    launcher->gate.emplace();
    auto start = lifecycle->start();
    ASSERT_TRUE(waitFor([&] { return launcher->starts == 1; }));
    // At this point there is no lease to stop. The start has to stop the one it receives later,
    // and close must wait for that.
    auto close = lifecycle->close();
    launcher->gate->complete(Unit{});
    ASSERT_TRUE(settle(close));
    ASSERT_TRUE(settle(start));
    EXPECT_FALSE(close.isFailed());
    // An abandoned start completes without an error, so success alone does not tell a caller that
    // a core is running; the phase does.
    EXPECT_FALSE(start.isFailed()) << lifecycleFailure(start).second;
    ASSERT_EQ(launcher->leases.size(), 1u);
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    EXPECT_EQ(phase(), DesktopCorePhase::closed);
    EXPECT_EQ(bridge.fake.stops, 1);  // the pipe server is stopped
}

TEST_F(LifecycleScenarioTest, CloseIsFinalAndMemoised) {
    auto start = lifecycle->start();
    launchAndConnect(1);
    ASSERT_TRUE(settle(start));
    auto first = lifecycle->close();
    auto second = lifecycle->close();
    // Equal state pointers mean both calls gave the same future, not two with equal results.
    EXPECT_EQ(first.stateBase(), second.stateBase());
    ASSERT_TRUE(settle(first));
    EXPECT_FALSE(first.isFailed());
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    EXPECT_EQ((std::vector<std::string_view>{"starting", "running", "stopping", "closed"}), phases);

    // Checked without settling: once closed, both requests fail at once, with no turn of the event
    // loop.
    for (auto later : {lifecycle->start(), lifecycle->restart()}) {
        ASSERT_TRUE(later.isFailed());
        const auto [code, text] = lifecycleFailure(later);
        EXPECT_EQ(code, "lifecycle_closed");
        // The start and the close each raised the revision by one, and the refused requests leave
        // it at 2. The session fields are null as no session is held any more.
        EXPECT_EQ(text,
                  "DesktopCoreFailure(lifecycle_closed, DesktopCorePhase.closed, revision: 2, session: null, "
                  "owner: null, pid: null, generation: null, cause: null)");
    }
    EXPECT_EQ(lifecycle->close().stateBase(), first.stateBase());
}

TEST_F(LifecycleScenarioTest, PeerOfAnotherProcessFailsTheStart) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> peerPid;
        const char* cause;
    };
    // Each case has a new launcher whose pids begin at 4100, hence the same expected pid in both.
    // Without a pid the frame is its type byte alone.
    const Case cases[] = {
        {"other pid", 77, "cause: Expected Core PID 4100, connected 77)"},
        {"no pid", std::nullopt, "cause: Expected Core PID 4100, connected null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({});
        auto start = lifecycle->start();
        // launchAndConnect would send the matching pid, so the wait and the connection are done
        // separately here.
        ASSERT_TRUE(waitFor([&] { return launcher->leases.size() == 1; }));
        bridge.connectPeer(c.peerPid);
        ASSERT_TRUE(settle(start));
        const auto [code, text] = lifecycleFailure(start);
        EXPECT_EQ(code, "peer_pid_mismatch");
        EXPECT_NE(text.find("DesktopCorePhase.starting, revision: 1"), std::string::npos) << text;
        EXPECT_NE(text.find("pid: 4100, generation: 1"), std::string::npos) << text;
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        // The launch itself succeeded, so the failed check has to stop the process it leaves
        // behind.
        EXPECT_EQ(launcher->leases[0]->stops, 1);
        EXPECT_EQ(phase(), DesktopCorePhase::failed);
        EXPECT_TRUE(failures.empty());  // a failed start is no lost session
    }
}

// A start that fails after its launch stops the lease it got.
TEST_F(LifecycleScenarioTest, FailedStartsStopTheirLease) {
    struct Case {
        const char* name;
        DesktopCoreTimeouts timeouts;
        QString reportedSession;  // non-empty: the lease claims another session
        ScriptedLease::Stop stop;
        const char* code;
        const char* text;  // a part of the failure's text, or null
        bool failedPhase;  // the lifecycle ends in the failed phase
        bool unconfirmed;  // the lease's exit stays unconfirmed
    };
    // No peer connects in these cases. The first fails on the lease's session id, the second after
    // its 30 ms without a connection. The third runs out of time in the same way, but its stop
    // throws, and the clean-up's failure is then reported in place of the time-out.
    const Case cases[] = {
        {"lease of another session",
         {},
         QStringLiteral("ffffffffffffffffffffffffffffffff"),
         ScriptedLease::Stop::confirmed,
         "session_mismatch",
         nullptr,
         false,
         false},
        {"no connection in time",
         {.transportOpen = 5s, .coreConnection = 30ms, .processStop = 5s},
         {},
         ScriptedLease::Stop::confirmed,
         "start_failed",
         "cause: Core transport connection timed out)",
         true,
         false},
        {"throwing clean-up",
         {.transportOpen = 5s, .coreConnection = 20ms, .processStop = 5s},
         {},
         ScriptedLease::Stop::throws,
         "process_cleanup_failed",
         "cause: stop refused)",
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.timeouts);
        launcher->reportedSession = c.reportedSession;
        launcher->stopBehaviour = c.stop;
        auto start = lifecycle->start();
        ASSERT_TRUE(settle(start));
        const auto [code, text] = lifecycleFailure(start);
        EXPECT_EQ(code, c.code);
        if (c.text != nullptr) {
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
        }
        // The scripted lease counts a stop before it throws, so the throwing case gives 1 as well.
        EXPECT_EQ(launcher->leases.at(0)->stops, 1);
        // A false flag here and below means "not checked", not that the opposite is expected.
        if (c.failedPhase) {
            EXPECT_EQ(phase(), DesktopCorePhase::failed);
        }
        if (c.unconfirmed) {
            EXPECT_TRUE(lifecycle->unconfirmedLease());
        }
    }
}

TEST_F(LifecycleScenarioTest, UnconfirmedExitBlocksStartsUntilClose) {
    // Two short waits in a row: 20 ms without a connection fails the start, then 20 ms without an
    // exit leaves its clean-up unconfirmed.
    make({.transportOpen = 5s, .coreConnection = 20ms, .processStop = 20ms});
    launcher->stopBehaviour = ScriptedLease::Stop::neverExits;
    auto start = lifecycle->start();
    ASSERT_TRUE(settle(start));
    const auto [code, text] = lifecycleFailure(start);
    EXPECT_EQ(code, "process_exit_unconfirmed");
    EXPECT_NE(text.find("DesktopCorePhase.stopping"), std::string::npos) << text;
    // The very lease is kept, not just a flag, so that close can try to stop it again.
    EXPECT_EQ(lifecycle->unconfirmedLease(), launcher->leases.at(0));

    // Both calls are made before the loop body runs. A restart is refused like a start, since a
    // new core could otherwise run beside the old one.
    for (auto next : {lifecycle->start(), lifecycle->restart()}) {
        ASSERT_TRUE(settle(next));
        const auto [nextCode, nextText] = lifecycleFailure(next);
        EXPECT_EQ(nextCode, "process_exit_unconfirmed");
        // The first failure named the stopping phase because it arose during clean-up; these name
        // the phase the lifecycle then rested in.
        EXPECT_NE(nextText.find("DesktopCorePhase.failed"), std::string::npos) << nextText;
    }
    EXPECT_EQ(launcher->starts, 1);

    // Close stops that process once more and completes whatever the outcome.
    auto close = lifecycle->close();
    ASSERT_TRUE(settle(close));
    EXPECT_FALSE(close.isFailed());
    // One stop came from the failed start and one from close; the refused requests added none.
    EXPECT_EQ(launcher->leases[0]->stops, 2);
    EXPECT_FALSE(lifecycle->unconfirmedLease());
    EXPECT_EQ(phase(), DesktopCorePhase::closed);
}

TEST_F(LifecycleScenarioTest, LostSessionGivesExactlyOneFailure) {
    struct Case {
        const char* name;
        std::function<void(AutoReadyBridge&)> lose;
        const char* expected;
    };
    const Case cases[] = {
        {"core went away",
         [](AutoReadyBridge& b) {
             b.disconnectPeer();
             b.fake.end();  // the stream ending right after adds nothing
         },
         "DesktopCoreFailure(unexpected_disconnect, DesktopCorePhase.running, revision: 1, session: "
         "00000000000000000000000000000001, owner: CoreProcessOwner.direct, pid: 4100, generation: 1, cause: "
         "null)"},
        {"transport failed",
         [](AutoReadyBridge& b) {
             // The first error settles the cause, so "boom" is reported and "again" must leave no
             // trace.
             b.errorFrame("boom");
             b.errorFrame("again");
         },
         "DesktopCoreFailure(transport_failed, DesktopCorePhase.running, revision: 1, session: "
         "00000000000000000000000000000001, owner: CoreProcessOwner.direct, pid: 4100, generation: 1, cause: "
         "IPC "
         "error: boom)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({});
        auto start = lifecycle->start();
        auto lease = launchAndConnect(1);
        ASSERT_TRUE(settle(start));
        c.lose(bridge);
        ASSERT_TRUE(waitFor([&] { return lease->stops == 1; }));  // cleaned up in the background
        ASSERT_EQ(failures.size(), 1u);
        // The text describes the session as it was when lost, so it says running with revision 1
        // although the lifecycle itself is in the failed phase.
        EXPECT_EQ(failures[0], c.expected);
        EXPECT_EQ(phase(), DesktopCorePhase::failed);

        // The next start gets a fresh transport and a new session.
        auto again = lifecycle->start();
        launchAndConnect(2);
        ASSERT_TRUE(settle(again));
        EXPECT_FALSE(again.isFailed());
        EXPECT_EQ(phase(), DesktopCorePhase::running);
        // Still one: starting again neither repeats the old failure nor adds another.
        EXPECT_EQ(failures.size(), 1u);
    }
}

TEST_F(LifecycleScenarioTest, StaleConnectionIsReplacedBeforeTheLaunch) {
    // A peer connects while no session is held: the next start must not
    // mistake it for its core.
    auto first = lifecycle->start();
    launchAndConnect(1);
    ASSERT_TRUE(settle(first));
    bridge.disconnectPeer();
    // The phase alone is not enough, as the lease is stopped in the background and may lag behind
    // it.
    ASSERT_TRUE(
        waitFor([&] { return phase() == DesktopCorePhase::failed && launcher->leases[0]->stops == 1; }));
    bridge.connectPeer(999);  // a leftover peer on the same transport
    // Earlier starts have already raised this count, so only the difference tells that the second
    // start replaced the server once.
    const int restartsBefore = bridge.fake.restarts;
    auto second = lifecycle->start();
    launchAndConnect(2);
    ASSERT_TRUE(settle(second));
    EXPECT_FALSE(second.isFailed()) << lifecycleFailure(second).second;
    EXPECT_EQ(bridge.fake.restarts, restartsBefore + 1);
    EXPECT_EQ(failures.size(), 1u);  // the replacement's failure event is no lost session
}

TEST_F(LifecycleScenarioTest, FailureOfASupersededStartFailsOnlyItsOwnRequest) {
    auto older = lifecycle->start();
    // The peer check needs a lease to compare with; here it will find 77 where 4100 is expected.
    ASSERT_TRUE(waitFor([&] { return launcher->leases.size() == 1; }));
    // Had the first attempt succeeded, it would have satisfied this restart too. Because it fails,
    // the restart has to launch for itself.
    auto newer = lifecycle->restart();
    // The first attempt meets a foreign peer; the restart then starts afresh.
    bridge.connectPeer(77);
    ASSERT_TRUE(settle(older));
    EXPECT_EQ(lifecycleFailure(older).first, "peer_pid_mismatch");
    // The older request's failure must not spill over: this one still waits for the second launch
    // to connect.
    EXPECT_FALSE(newer.isCompleted());
    launchAndConnect(2);
    ASSERT_TRUE(settle(newer));
    EXPECT_FALSE(newer.isFailed());
    // Looks through the whole record, because the last phase is running either way and would hide
    // a brief failed phase in between.
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "failed"), 0);
}

}  // namespace
}  // namespace brisel
