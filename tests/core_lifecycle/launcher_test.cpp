// The launchers with real processes (small shell scripts stand in for the
// core) and a scripted loopback helper.

#include "app/core/desktop/core_launcher.h"
#include "tests/core/core_test_support.h"
#include "tests/core_lifecycle/scripted_http_server.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::LogRecorder;
using test::ScriptedHttpServer;
using test::waitFor;

// Runs the direct, helper and fallback launchers for real and checks what their leases report. The
// fixture writes a shell script into a temporary folder, a launcher runs it as the core, and the
// test then takes the lease through stop while a log recorder collects what was logged. Helper
// tests queue their HTTP answers first and afterwards read back the recorded requests to see what
// was asked and in which order. Launches share this session id and pipe name, so leases, arguments
// and answers can be compared with them.
const QString kLauncherSession = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kLauncherPipe = QStringLiteral(R"(\\.\pipe\BriselCore_fedcba9876543210fedcba9876543210)");

class LauncherTest : public ::testing::Test {
  protected:
    // An executable script in the test's folder.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The interpreter line lets the system run the file directly, so inside the script "$@"
        // holds just what the launcher passed.
        file.write("#!/bin/sh\n" + body);
        // Closed before any launch: this writes out the buffered text, and Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        // Files are created without the execute bit, and exec is refused without it.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // Gives the concrete lease type because tests poll its hasExited(). The launcher is a local,
    // so the lease has to go on working after its launcher is gone.
    std::shared_ptr<DirectCoreLease> startDirect(const QString& path) {
        DirectCoreLauncher launcher(path);
        auto lease = std::dynamic_pointer_cast<DirectCoreLease>(
            await(launcher.start(kLauncherPipe, kLauncherSession)));
        EXPECT_TRUE(lease);
        return lease;
    }

    // A file that cannot be opened reads as an empty string, so it shows up as a failed comparison
    // in the test.
    QString read(const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Deletes the folder when the fixture goes, which is after the leases held by the test body
    // are gone.
    QTemporaryDir dir;
    LogRecorder log;
};

TEST_F(LauncherTest, DirectStartPassesOnlyThePipeNameAndLogsStandardError) {
    const QString args = dir.filePath(QStringLiteral("args"));
    // The script writes the argument count, then each argument followed by '|', so one argument
    // gives "1|<pipe>|". Renaming the finished .tmp file means args is either absent or complete.
    // The closing exec puts sleep in the shell's place under the same pid, so signals reach it
    // directly.
    auto lease = startDirect(script(QStringLiteral("core"), "printf '%s|' \"$#\" \"$@\" > '" + args.toUtf8() +
                                                                ".tmp'; mv '" + args.toUtf8() + ".tmp' '" +
                                                                args.toUtf8() +
                                                                "'\n"
                                                                "echo 'to stdout'\n"
                                                                "printf 'core says hi\\n' >&2\n"
                                                                "exec sleep 30\n"));
    EXPECT_EQ(lease->sessionId(), kLauncherSession);
    EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);
    EXPECT_GT(lease->pid(), 0);
    // The marker is printed after the rename, so once it is logged the args file can be read
    // without another wait.
    ASSERT_TRUE(waitFor([&] { return !log.matching("core says hi").empty(); }));
    EXPECT_EQ(read(QStringLiteral("args")), QStringLiteral("1|") + kLauncherPipe + QLatin1Char('|'));
    EXPECT_EQ(log.matching("core says hi", LogLevel::warning), std::vector<std::string>{"core says hi\n"});
    EXPECT_TRUE(log.matching("to stdout").empty());

    const auto first = await(lease->stop(10s));
    // The first flag says that a stop was requested, the second that the exit was confirmed.
    EXPECT_EQ(first, (CoreProcessStopResult{true, true}));
    // A confirmed stop is kept.
    EXPECT_EQ(await(lease->stop(10s)), first);
}

TEST_F(LauncherTest, ProcessIgnoringTerminationIsNotConfirmedAndAskedAgain) {
    // An ignored signal stays ignored across exec, so the sleep is as deaf to SIGTERM as the shell
    // was.
    auto lease =
        startDirect(script(QStringLiteral("stubborn"), "trap '' TERM\necho ready >&2\nexec sleep 30\n"));
    // "ready" is printed after the trap is set; stopping earlier could still end the shell.
    ASSERT_TRUE(waitFor([&] { return !log.matching("ready").empty(); }));
    EXPECT_EQ(await(lease->stop(50ms)), (CoreProcessStopResult{true, false}));
    EXPECT_EQ(await(lease->stop(50ms)), (CoreProcessStopResult{true, false}));
    ::kill(static_cast<pid_t>(lease->pid()), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return lease->hasExited(); }));
    // SIGKILL cannot be ignored. With the exit already seen, this stop sends no request, so the
    // first flag turns false.
    EXPECT_EQ(await(lease->stop(50ms)), (CoreProcessStopResult{false, true}));
}

TEST_F(LauncherTest, EndedProcessStopsWithoutARequest) {
    auto lease = startDirect(script(QStringLiteral("brief"), "exit 3\n"));
    // Without this wait the stop could overtake the script and send a request, giving {true,
    // true}.
    ASSERT_TRUE(waitFor([&] { return lease->hasExited(); }));
    EXPECT_EQ(await(lease->stop(10s)), (CoreProcessStopResult{false, true}));
}

TEST_F(LauncherTest, DroppedLeaseEndsItsProcess) {
    auto lease = startDirect(script(QStringLiteral("left"), "exec sleep 30\n"));
    // Copied out now, as the lease is gone when the pid is probed.
    const auto pid = static_cast<pid_t>(lease->pid());
    lease.reset();  // returns at once; the process is killed and reaped later
    // Signal 0 only probes. A killed child that nobody has reaped still has its pid, so ESRCH
    // proves the reaping as well as the kill.
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) == -1 && errno == ESRCH; }));
}

TEST_F(LauncherTest, MissingExecutableFailsTheStart) {
    DirectCoreLauncher launcher(dir.filePath(QStringLiteral("missing")));
    const std::string failure = test::failureOf(launcher.start(kLauncherPipe, kLauncherSession));
    EXPECT_NE(failure.find("Unable to start Core process"), std::string::npos) << failure;
}

TEST_F(LauncherTest, HelperStartFallsBackOnlyForVerificationOrLaunchFailures) {
    struct Case {
        const char* name;
        QByteArray code;
        int status;
        bool fallsBack;
    };
    // The error code decides, not the status: processLaunchFailed and coreStopFailed both come
    // with 500, yet only the first falls back.
    const Case cases[] = {
        {"verification failed", "coreVerificationFailed", 409, true},
        {"launch failed", "processLaunchFailed", 500, true},
        {"stop of the old core failed", "coreStopFailed", 500, false},
        {"internal error", "internalError", 500, false},
    };
    const QString core = script(QStringLiteral("core"), "exec sleep 30\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder serves all cases, so a warning from the case before would be counted again
        // here.
        log.lines.clear();
        ScriptedHttpServer helper;
        // Answers are used in the order queued: this one for /start, the next for the /stop that
        // follows.
        helper.script({c.status, std::nullopt, R"({"code":")" + c.code + R"(","message":"m"})"});
        helper.script({200, std::nullopt,
                       R"({"sessionId":")" + kLauncherSession.toUtf8() +
                           R"(","stopped":false,"reason":"notRunning"})"});
        HelperServiceClientOptions options;
        options.port = helper.port();
        HelperServiceClient client(options);
        FallbackCoreLauncher launcher(std::make_shared<HelperServiceLauncher>(client),
                                      std::make_shared<DirectCoreLauncher>(core));
        auto started = futureOf(launcher.start(kLauncherPipe, kLauncherSession));
        ASSERT_TRUE(test::settle(started));
        // The helper is always asked to stop the session it failed to start.
        ASSERT_EQ(helper.requests.size(), 2u);
        EXPECT_EQ(helper.requests[0].target, "/start");
        EXPECT_EQ(helper.requests[1].target, "/stop");
        const auto warnings = log.matching("Helper could not start the Core (", LogLevel::warning);
        if (c.fallsBack) {
            ASSERT_FALSE(started.isFailed());
            auto lease = started.result();
            EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);
            EXPECT_EQ(warnings, std::vector<std::string>{
                                    "Helper could not start the Core (HelperServiceException(" +
                                    c.code.toStdString() + ", m, null)); falling back to direct Core"});
            // Ends this case's process before the next case launches the same script.
            EXPECT_TRUE(await(lease->stop(10s)).exitConfirmed);
        } else {
            ASSERT_TRUE(started.isFailed());
            EXPECT_TRUE(warnings.empty());
            // result() rethrows the stored exception. The helper's own code must reach the caller;
            // another exception type would escape this catch and fail the test.
            try {
                started.result();
            } catch (const HelperServiceException& e) {
                EXPECT_EQ(e.code().toUtf8(), c.code);
            }
        }
    }
}

TEST_F(LauncherTest, HelperLeaseStopsAreShared) {
    ScriptedHttpServer helper;
    helper.script({200, std::nullopt, R"({"sessionId":")" + kLauncherSession.toUtf8() + R"(","pid":4242})"});
    helper.script({500, std::nullopt, R"({"code":"coreStopFailed","message":"m"})"});
    helper.script(
        {200, std::nullopt, R"({"sessionId":")" + kLauncherSession.toUtf8() + R"(","stopped":true})"});
    HelperServiceClientOptions options;
    options.port = helper.port();
    HelperServiceClient client(options);
    HelperServiceLauncher launcher(client);
    auto lease = await(launcher.start(kLauncherPipe, kLauncherSession));
    EXPECT_EQ(lease->pid(), 4242);
    EXPECT_EQ(lease->owner(), CoreProcessOwner::helperService);

    // Two stops while the first runs share its one request; its failure is
    // not kept, so the next stop asks again, and that success is kept.
    auto first = futureOf(lease->stop(10s));
    // Nothing is settled between the two calls, so the first still waits for its answer when this
    // one joins it.
    auto second = futureOf(lease->stop(10s));
    ASSERT_TRUE(test::settle(first));
    ASSERT_TRUE(test::settle(second));
    EXPECT_TRUE(first.isFailed());
    EXPECT_TRUE(second.isFailed());
    // One start and one shared stop make two requests; separate stops would have made three.
    EXPECT_EQ(helper.requests.size(), 2u);
    EXPECT_EQ(await(lease->stop(10s)), (CoreProcessStopResult{true, true}));
    EXPECT_EQ(await(lease->stop(10s)), (CoreProcessStopResult{true, true}));
    // The third request is the repeated stop. The stop after it was answered from the kept
    // success.
    EXPECT_EQ(helper.requests.size(), 3u);
}

}  // namespace
}  // namespace brisel
