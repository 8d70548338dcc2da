// Making the helper service ready for TUN: the real helper program of the
// program folder and the helper client, with the elevation command set to a
// script of the test.

#include "app/common/system.h"
#include "app/core/desktop/helper_client.h"
#include "tests/core/core_test_support.h"
#include "tests/setup/setup_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::TestElevation;

// The hooks given to each System capture this fixture, so a System must not outlive it. The tests
// keep theirs in a local variable, which is destroyed before the fixture's members.
class HelperAuthorisation : public ::testing::Test {
  protected:
    // A System whose readiness checks go to the test's helper port; every
    // check is counted.
    std::unique_ptr<System> makeSystem(const TestElevation& elevation, QString manifest = {},
                                       std::chrono::milliseconds budget = 6s) {
        HelperServiceClientOptions options;
        // Port and secret file come from the same TestElevation as the script, so the client looks
        // for exactly the helper that the script would start.
        options.port = elevation.port;
        options.secretPath = elevation.secretFile;
        // An empty argument selects the manifest in the program folder; a test passes another path
        // to make the manifest check fail.
        options.manifestPath =
            manifest.isEmpty() ? test::kProgramDir + QStringLiteral("/manifest.json") : manifest;
        options.helperExecutablePath = test::helperProgramPath();
        client = std::make_unique<HelperServiceClient>(options);
        SystemOptions system;
        system.elevation.command = {elevation.script};
        system.helperPath = test::helperProgramPath();
        system.readyBudget = budget;
        // The pause is a sixth of the budget, which leaves room for about six probes: 6 s gives
        // pauses of 1 s, and 1200 ms gives pauses of 200 ms.
        system.probePause = budget / 6;
        SystemHooks hooks;
        // The hook reads client through this on each call, so it uses the client that the latest
        // makeSystem call created.
        hooks.readiness = [this](bool logFailure, std::optional<std::chrono::milliseconds> timeout) {
            ++checks;
            return client->readiness(logFailure, timeout);
        };
        hooks.reportHelperCorrupt = [this] { ++corruptReports; };
        return std::make_unique<System>(system, hooks);
    }

    AuthorizeCode authorize(System& system) {
        auto future = futureOf(system.authorizeCore());
        // The limit is well above the default readiness budget of 6 s, so a wait that runs its
        // full course still settles here.
        EXPECT_TRUE(test::settle(future, 30s));
        return future.result();
    }

    test::CommonLog log;
    std::unique_ptr<HelperServiceClient> client;
    int checks = 0;
    int corruptReports = 0;
};

TEST_F(HelperAuthorisation, AReadyHelperAuthorisesWithoutAPrompt) {
    // The helper runs before the client asks: started by a first "install".
    TestElevation elevation(TestElevation::Mode::startHelper);
    auto system = makeSystem(elevation);
    ASSERT_EQ(authorize(*system), AuthorizeCode::success);
    ASSERT_EQ(elevation.calls().size(), 1);

    // Reset so that the count covers the second authorisation only; the installation above has
    // already added its own checks.
    checks = 0;
    // The code none tells the caller that nothing had to be done, whereas success above means that
    // an installation was carried out.
    EXPECT_EQ(authorize(*system), AuthorizeCode::none);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(elevation.calls().size(), 1);  // no second prompt
    EXPECT_EQ(log.lines(LogLevel::info).back(), "helper service is ready");
}

TEST_F(HelperAuthorisation, InstallsAMissingHelperThroughTheElevationCommand) {
    TestElevation elevation(TestElevation::Mode::startHelper);
    auto system = makeSystem(elevation);
    EXPECT_EQ(authorize(*system), AuthorizeCode::success);
    // Comparing the whole list checks the program, its argument and that the command ran exactly
    // once.
    EXPECT_EQ(elevation.calls(), QStringList{test::helperProgramPath() + QStringLiteral(" install")});
    EXPECT_NE(elevation.helperPid(), 0);
    // The request for installation may be followed by other lines, so it is searched for, but the
    // completion message has to be the last line logged.
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "helper service is unavailable, requesting elevated installation"),
              lines.end());
    EXPECT_EQ(lines.back(), "helper service installation completed");
}

TEST_F(HelperAuthorisation, ADeclinedPromptFailsAtOnce) {
    TestElevation elevation(TestElevation::Mode::decline);
    auto system = makeSystem(elevation);
    EXPECT_EQ(authorize(*system), AuthorizeCode::error);
    EXPECT_EQ(elevation.calls().size(), 1);
    EXPECT_EQ(checks, 1);  // the first check only: no wait after a refusal
    EXPECT_EQ(log.lines(LogLevel::error).back(), "failed to launch elevated helper installation");
}

TEST_F(HelperAuthorisation, AMissingElevationCommandIsAClearError) {
    TestElevation elevation(TestElevation::Mode::decline);
    // Must come before makeSystem, which puts the script path into the System's options; changing
    // it afterwards would not reach the System.
    elevation.script = elevation.dir.filePath(QStringLiteral("no-such-pkexec"));
    auto system = makeSystem(elevation);
    EXPECT_EQ(authorize(*system), AuthorizeCode::error);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(log.lines(LogLevel::error).back(), "failed to launch elevated helper installation");
    // The error line is the same as for a declined prompt. Only the warning, which names the
    // command, tells the two cases apart.
    const std::string reason = log.lines(LogLevel::warning).back();
    EXPECT_NE(
        reason.find("the elevation command " + elevation.script.toStdString() + " could not be started"),
        std::string::npos)
        << reason;
}

TEST_F(HelperAuthorisation, AHelperThatNeverAnswersEndsTheWaitWithinItsBudget) {
    // The command is not refused, so the wait is entered, but no helper ever comes up to answer
    // the probes.
    TestElevation elevation(TestElevation::Mode::doNothing);
    auto system = makeSystem(elevation, {}, 1200ms);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(authorize(*system), AuthorizeCode::error);
    // One check before the installation, then at most six probes.
    EXPECT_GE(checks, 2);
    // The upper bound is 1 + 1200 / 200 = 7. A range is checked because the time each probe takes
    // can vary.
    EXPECT_LE(checks, 7);
    EXPECT_LT(clock.elapsed(), 1200 + 3000);  // the budget, and the first check's own time
    EXPECT_EQ(log.lines(LogLevel::error).back(), "helper service did not become ready after installation");
}

TEST_F(HelperAuthorisation, AMissingManifestReportsWithoutInstalling) {
    // This mode would bring up a working helper if it were reached, so the empty call list below
    // shows that the elevation command was not run at all.
    TestElevation elevation(TestElevation::Mode::startHelper);
    auto system = makeSystem(elevation, elevation.dir.filePath(QStringLiteral("missing-manifest.json")));
    EXPECT_EQ(authorize(*system), AuthorizeCode::error);
    EXPECT_EQ(corruptReports, 1);
    EXPECT_TRUE(elevation.calls().isEmpty());
    EXPECT_EQ(log.lines(LogLevel::warning).back(),
              "Core manifest is missing or invalid; Helper service unavailable, falling back to direct Core");
}

TEST(HelperAuthorisationWait, ProbesAreSpacedAndBounded) {
    // A helper that becomes ready only after a while is found by the next
    // probe; one that never does ends the wait after the allowed probes.
    struct Case {
        int readyAtProbe;  // 0: never
        bool expected;
        int expectedProbes;
    };
    // In the first case probes 1 and 2 answer notReady and probe 3 answers ready, which ends the
    // wait with true. In the second no probe matches, and the wait gives up with false after the
    // sixth.
    for (const Case c : {Case{3, true, 3}, Case{0, false, 6}}) {
        int probes = 0;
        SystemOptions options;
        // At 10 ms a pause, this budget would leave time for hundreds of probes. The six expected
        // in the second case therefore come from a limit on their number, not from the time
        // running out.
        options.readyBudget = 5s;
        options.probePause = 10ms;
        SystemHooks hooks;
        hooks.readiness =
            [&](bool,
                std::optional<std::chrono::milliseconds> timeout) -> QCoro::Task<HelperServiceReadiness> {
            ++probes;
            // Each probe must be given a time limit that is above zero and no longer than the
            // whole budget.
            EXPECT_TRUE(timeout && *timeout > 0ms && *timeout <= 5s);
            // The counter is raised before this comparison, so it is at least 1 and a readyAtProbe
            // of 0 never matches.
            co_return probes == c.readyAtProbe ? HelperServiceReadiness::ready
                                               : HelperServiceReadiness::notReady;
        };
        // The hook captures probes and c by reference; both are declared before the system in the
        // loop, so they outlive it.
        System system(options, hooks);
        auto future = futureOf(system.waitForHelperService());
        ASSERT_TRUE(test::settle(future));
        EXPECT_EQ(future.result(), c.expected);
        EXPECT_EQ(probes, c.expectedProbes);
    }
}

TEST(SystemAnswers, TheCoreSystemVersion) {
    // Default options and empty hooks are enough, as init is expected to answer without a
    // readiness check.
    System system({}, {});
    auto version = futureOf(system.init());
    ASSERT_TRUE(test::settle(version));
    EXPECT_EQ(version.result(), 10);
}

}  // namespace
}  // namespace brisel
