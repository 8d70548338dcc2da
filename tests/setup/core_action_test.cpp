// Starting and restarting the core through the real lifecycle: repeated
// requests share one restart, the proxy comes back as it was.

#include "tests/setup/setup_harness.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::SetupRoad;

// The three requests are made before the test waits on any of them, so the later two arrive while
// the first restart is still under way. Each returned future must still settle without an error,
// including those that caused no restart of their own.
TEST_F(SetupRoad, ThreeRestartRequestsRestartTheCoreOnce) {
    build();
    startCore();
    await(setup->applyProfile());
    const std::int64_t firstPid = corePid();
    // A baseline is needed because applyProfile above has already pushed once and the counts add
    // up over the whole test.
    const int pushes = handler->count("setupConfig");

    std::vector<Future<Unit>> requests;
    for (int i = 0; i < 3; ++i) requests.push_back(core->restartCore());
    for (auto& request : requests) {
        ASSERT_TRUE(test::settle(request, test::kCoreStartBudget));
        EXPECT_FALSE(request.isFailed()) << errorText(request.error()).toStdString();
    }
    EXPECT_EQ(handler->count("(restart)"), 1);
    EXPECT_NE(corePid(), firstPid);
    // Needed beside the comparison above, since a pid of 0, meaning no core process, would also
    // differ from firstPid.
    EXPECT_NE(corePid(), 0);
    EXPECT_EQ(handler->count("setupConfig"), pushes + 1);  // one forced re-application
    EXPECT_EQ(state.coreStatus, CoreStatus::connected);
    EXPECT_FALSE(core->restarting());
}

TEST_F(SetupRoad, ARequestDuringReapplicationAddsOnePassWithoutARestart) {
    build();
    startCore();
    auto first = core->restartCore();
    // Wait until the re-application reads the profile, then ask again.
    const std::size_t mark = handler->calls.size();
    ASSERT_TRUE(test::waitFor(
        [&] {
            // The search starts at the mark, so a getConfig recorded earlier cannot end the wait
            // too soon. The mark is an index, not an iterator, because calls grows while the test
            // polls and growth can invalidate iterators.
            return std::find(handler->calls.begin() + static_cast<std::ptrdiff_t>(mark), handler->calls.end(),
                             "getConfig") != handler->calls.end();
        },
        test::kCoreStartBudget));
    auto second = core->restartCore();
    // The same shared state means the second request joined the pending future, so settling first
    // below covers both requests.
    EXPECT_EQ(second.stateBase(), first.stateBase());
    ASSERT_TRUE(test::settle(first, test::kCoreStartBudget));
    EXPECT_FALSE(first.isFailed());
    EXPECT_EQ(handler->count("(restart)"), 1);
    // Nothing was applied before the restart here, so the total is absolute: one push from the
    // restart's own re-application and one from the pass that the second request added.
    EXPECT_EQ(handler->count("setupConfig"), 2);
}

TEST_F(SetupRoad, ARestartWhileRunningKeepsTheStartTimeAndPushesAgain) {
    state.options.mixedPort = test::freePort();
    build();
    startCore();
    await(setup->setRunning(true, true));
    // Copied by value before the restart, so the check below compares against the original moment
    // and not against whatever setup holds later.
    const QDateTime started = *setup->startTime();
    const int starts = handler->count("startListener");
    const int pushes = handler->count("setupConfig");
    auto restart = core->restartCore();
    ASSERT_TRUE(test::settle(restart, test::kCoreStartBudget));
    EXPECT_FALSE(restart.isFailed());
    // Comparing whole optionals makes a cleared start time fail the check instead of being
    // dereferenced.
    EXPECT_EQ(setup->startTime(), std::optional<QDateTime>(started));
    // The listener belonged to the old core process, so the new one has to be told to start it
    // again even though the proxy stayed on.
    EXPECT_EQ(handler->count("startListener"), starts + 1);
    EXPECT_EQ(handler->count("setupConfig"), pushes + 1);
    EXPECT_TRUE(state.runTime.has_value());
}

TEST_F(SetupRoad, AFailedReapplicationLeavesTheRestartedCoreConnected) {
    build();
    startCore();
    // The profile file is gone: the forced setup fails before its push.
    ASSERT_TRUE(QFile::remove(appPath().getProfilePath(std::int64_t{101})));
    auto restart = core->restartCore();
    ASSERT_TRUE(test::settle(restart, test::kCoreStartBudget));
    // The failed re-application shows up in the request's future only. The core's own status stays
    // connected, because the process did come back.
    EXPECT_TRUE(restart.isFailed());
    EXPECT_EQ(state.coreStatus, CoreStatus::connected);
    EXPECT_NE(corePid(), 0);
}

// The objects are wired by hand so that corePath can name a program that does not exist. Each one
// takes references or pointers to those made before it, so the order of construction matters.
TEST_F(SetupRoad, ACoreThatCannotStartIsReportedAndStartUpGoesOn) {
    HelperServiceClientOptions options;
    options.port = test::freePort();
    options.secretPath = home.filePath(QStringLiteral("no-secret"));
    helper = std::make_unique<HelperServiceClient>(options);
    CoreServiceSetup serviceSetup;
    serviceSetup.helper = helper.get();
    serviceSetup.corePath = home.filePath(QStringLiteral("no-such-core"));
    // A short wait is enough, as no core process will ever connect.
    serviceSetup.rpcTimings.connectionWait = 200ms;
    serviceSetup.hooks = CoreService::eventManagerHooks();
    service = CoreService::create(std::move(serviceSetup));
    handler = std::make_unique<test::RecordingHandler>(*service);
    controller = std::make_unique<CoreController>(*handler, appPath(), handler.get());
    setup = std::make_unique<SetupAction>(*controller, appPath(), ports(), timings);
    core = std::make_unique<CoreAction>(*controller, *setup, corePorts());
    // CoreAction takes SetupAction by reference, so setup has to exist first and learns about core
    // only here, once both are built.
    setup->setCoreAction(core.get());

    // The await completes normally: a core that cannot start is reported through the status and a
    // notice, not as a failed startCore.
    await(core->startCore(), test::kCoreStartBudget);
    EXPECT_EQ(state.statuses, (std::vector<std::string>{"connecting", "disconnected"}));
    ASSERT_EQ(state.notices.size(), 1u);
    EXPECT_FALSE(state.notices[0].empty());
    // Start-up goes on: the start-up decision runs and fails on its own.
    const std::string failure = test::failureOf(setup->initStatus());
    EXPECT_FALSE(failure.empty());
}

TEST_F(SetupRoad, AnInitialisedCoreOnlyRefreshesItsGroups) {
    build();
    startCore();
    EXPECT_EQ(handler->count("initTandrel"), 1);
    EXPECT_EQ(state.groupUpdates, 0);
    // startCore has already initialised the core, so this second initCore takes the shorter path:
    // the count of initTandrel stays at 1 and groupUpdates goes from 0 to 1.
    await(core->initCore());
    EXPECT_EQ(handler->count("initTandrel"), 1);
    EXPECT_EQ(state.groupUpdates, 1);
}

}  // namespace
}  // namespace brisel
