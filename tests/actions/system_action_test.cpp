// The orderly exit and the window's close, hide and show: the exit's steps
// in order and once, its watchdog, in this process with a recorded ending
// step; the real end of the process in a child process (with and without a
// window, with the stand-in core); and the tray-related settings flips.

#include "app/providers/actions/system_action.h"

#include "app/common/crypto/data_protection.h"
#include "app/common/service_slot.h"
#include "app/desktop/tray.h"
#include "app/desktop/window_setup.h"
#include "tests/actions/actions_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <signal.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::settle;
using test::waitFor;

// ---- the coordinator, with steps that only record ----

struct Recorder {
    QStringList steps;
    std::optional<Completer<Unit>> coreGate;  // set: the core's close waits on it
    bool cleanupFails = false;

    // The closures keep a pointer to this recorder, so it has to outlive the coordinator. The
    // tests get that by declaring the recorder first.
    SystemExitCoordinator::Steps steps_() {
        SystemExitCoordinator::Steps s;
        s.closeWindow = [this]() -> QCoro::Task<void> {
            steps.push_back(QStringLiteral("window"));
            co_return;
        };
        s.closeCore = [this]() -> QCoro::Task<void> {
            steps.push_back(QStringLiteral("core"));
            // One entry goes in before the wait and one after it, so the list tells a close that
            // has only begun from one that has finished.
            if (coreGate) {
                co_await coreGate->future();
            }
            steps.push_back(QStringLiteral("core closed"));
        };
        s.exitApplication = [this]() -> QCoro::Task<void> {
            steps.push_back(QStringLiteral("end"));
            co_return;
        };
        return s;
    }
    SystemExitCoordinator::Step cleanup() {
        return [this]() -> QCoro::Task<void> {
            // Recorded before the throw, so a failing cleanup still shows in the list.
            steps.push_back(QStringLiteral("cleanup"));
            if (cleanupFails) {
                throw std::runtime_error("cleanup failed");
            }
            co_return;
        };
    }
};

TEST(SystemExitCoordinatorTest, TwoExitsShareOneRunOfTheStepsInOrder) {
    Recorder recorder;
    // Five seconds is far longer than these steps take, so the watchdog plays no part in the order
    // checked below.
    SystemExitCoordinator coordinator(recorder.steps_(), 5s);
    const Future<Unit> first = coordinator.exit(recorder.cleanup());
    const Future<Unit> second = coordinator.exit(recorder.cleanup());
    // Both futures rest on one shared state: the second call joined the exit already running. Its
    // own cleanup is dropped, which is why the list below holds that step once.
    EXPECT_EQ(first.stateBase(), second.stateBase());
    ASSERT_TRUE(settle(first));
    EXPECT_FALSE(first.isFailed());
    EXPECT_EQ(recorder.steps, (QStringList{"cleanup", "window", "core", "core closed", "end"}));
    EXPECT_TRUE(coordinator.isExiting());
}

TEST(SystemExitCoordinatorTest, AHangingCoreCloseEndsThroughTheWatchdogAndTheEndRunsOnce) {
    Recorder recorder;
    // With the gate in place the core's close stops after its first entry and stays there until
    // the test completes the gate, well after the 150 ms of the watchdog.
    recorder.coreGate.emplace();
    SystemExitCoordinator coordinator(recorder.steps_(), 150ms);
    const Future<Unit> exiting = coordinator.exit(recorder.cleanup());
    ASSERT_TRUE(waitFor([&] { return recorder.steps.contains(QStringLiteral("end")); }));
    // The end is there without "core closed" before it, so it can only have come from the
    // watchdog.
    EXPECT_EQ(recorder.steps, (QStringList{"cleanup", "window", "core", "end"}));
    // The future follows the steps and not the watchdog: it stays open as long as the core's close
    // hangs, even though the end has already run.
    EXPECT_FALSE(exiting.isCompleted());

    // The core's close finishing late reaches the same, already run, end.
    recorder.coreGate->complete(Unit{});
    ASSERT_TRUE(settle(exiting));
    EXPECT_EQ(recorder.steps.count(QStringLiteral("end")), 1);
    // The last entry is the late close. A second run of the end would have come after it, so the
    // full list is cleanup, window, core, end, core closed.
    EXPECT_EQ(recorder.steps.last(), QStringLiteral("core closed"));
}

TEST(SystemExitCoordinatorTest, AFailingCleanupStillClosesWindowAndCoreAndRaisesAfterTheEnd) {
    Recorder recorder;
    recorder.cleanupFails = true;
    SystemExitCoordinator coordinator(recorder.steps_(), 5s);
    const Future<Unit> exiting = coordinator.exit(recorder.cleanup());
    ASSERT_TRUE(settle(exiting));
    EXPECT_EQ(recorder.steps, (QStringList{"cleanup", "window", "core", "core closed", "end"}));
    ASSERT_TRUE(exiting.isFailed());
    // The error is held back while the remaining steps run and surfaces only through the future,
    // so a caller that ignores the result never learns of it.
    EXPECT_THROW(exiting.result(), std::runtime_error);
}

// ---- the real end of the process ----

struct ProbeRun {
    QStringList lines;
    // This and the next default describe a failed run, so a probe that never started cannot be
    // taken for one that ended well.
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray errors;

    // Matches by prefix, since some lines carry a value after their name: "end" also counts "end
    // 412". The names have to be told apart by their beginnings, as "core-closed" is from
    // "core-close-started".
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& line : lines) {
            n += line.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
    QString first(const QString& prefix) const {
        for (const QString& line : lines) {
            if (line.startsWith(prefix)) {
                return line;
            }
        }
        return {};
    }
};

bool processAlive(qint64 pid) {
    // A zombie has ended; only a running (or sleeping) process counts.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The entry under /proc goes away once the process has ended and been reaped, so a file that
    // cannot be opened counts as not alive.
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString text = QString::fromUtf8(stat.readAll());
    // The name in parentheses may itself hold spaces or parentheses, so the search runs from the
    // end. In "4711 (core) S 1" the last parenthesis is at index 10, and the state letter follows
    // at index 12.
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    return close > 0 && text.mid(close + 2, 1) != QLatin1String("Z");
}

// Runs the probe to its end and gathers what it printed. The home directory goes first among the
// arguments. Without a homePath it is a temporary one that is deleted on return, so a test that
// looks at the files afterwards has to pass a directory of its own.
ProbeRun runProbe(const QStringList& arguments, const QString& homePath = {}) {
    QTemporaryDir temporary;
    const QString home = homePath.isEmpty() ? temporary.path() : homePath;
    QProcess process;
    // EXIT_PROBE comes from the build and must expand to a string literal, or QStringLiteral does
    // not compile.
    process.setProgram(QStringLiteral(EXIT_PROBE));
    process.setArguments(QStringList{home} + arguments);
    process.start();
    ProbeRun run;
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "the probe did not start";
        return run;
    }
    // Comes before the reads below: exit code and output are complete only once the process has
    // ended.
    test::expectCleanExit(process, 0, 60s);
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = process.readAllStandardError();
    return run;
}

// One way of ending the process and the lines it has to print. The lists are checked by count
// alone; the order of the steps is left to the coordinator tests above.
struct ExitCase {
    const char* name;
    QStringList arguments;
    QStringList once;   // lines (by prefix) printed exactly once
    QStringList never;  // lines (by prefix) never printed
};

class ProcessExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExitTest, TheProcessEndsWithCodeZero) {
    const ExitCase& c = GetParam();
    const ProbeRun run = runProbe(c.arguments);
    for (const QString& line : c.once) {
        EXPECT_EQ(run.count(line), 1) << line.toStdString() << "\n" << run.lines.join('\n').toStdString();
    }
    for (const QString& line : c.never) {
        EXPECT_EQ(run.count(line), 0) << line.toStdString() << "\n" << run.lines.join('\n').toStdString();
    }
    // No stand-in core is left running.
    for (const QString& line : run.lines) {
        // Output without such a line leaves nothing to check here.
        if (line.startsWith(QStringLiteral("core-pid "))) {
            // The prefix is nine characters long with its space, so "core-pid 4711" yields 4711.
            const qint64 pid = line.mid(9).toLongLong();
            // The core may take a moment to go after the probe has ended, so its end is waited for
            // and not demanded at once.
            EXPECT_TRUE(waitFor([&] { return !processAlive(pid); }, 20s)) << "core " << pid << " still runs";
        }
    }
}

// The cases cover an exit with and without a window, two exits at once, a core that does not
// finish closing, a failing cleanup and a plain close request. In the hanging case "end" must
// appear although "core-closed" never does, so there the 300 ms watchdog has to finish the job.
// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Exit, ProcessExitTest,
    ::testing::Values(ExitCase{"WithWindowAndCore",
                               {"exit", "--window", "--core"},
                               {"core-pid", "cleanup", "window-closed", "core-closed", "end",
                                "loop-returned"},
                               {}},
                      ExitCase{"WithoutWindow",
                               {"exit", "--core"},
                               {"core-pid", "cleanup", "core-closed", "end"},
                               {"window-closed"}},
                      ExitCase{"TwoExits",
                               {"twice", "--window"},
                               {"shared", "cleanup", "window-closed", "core-closed", "end"},
                               {}},
                      ExitCase{"HangingCoreClose",
                               {"hang-core", "--window", "--core", "--watchdog-ms", "300"},
                               {"core-pid", "window-closed", "core-close-started", "end"},
                               {"core-closed"}},
                      ExitCase{"FailingCleanup",
                               {"failing-cleanup", "--window"},
                               {"cleanup", "window-closed", "core-closed", "end"},
                               {}},
                      ExitCase{"CloseWithoutMinimizeOnExit",
                               {"close", "--window"},
                               {"window-closed", "core-closed", "end"},
                               {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A setting changed just before Quit, its delayed save still waiting: the
// exit writes it.
TEST(ExitSaveTest, AChangeWaitingOnTheDelayedSaveIsWrittenAtTheExit) {
    // Owned by the test and not by runProbe, so the settings file is still there once the probe
    // has ended.
    QTemporaryDir home;
    const ProbeRun run = runProbe({"exit-pending"}, home.path());
    EXPECT_EQ(run.count(QStringLiteral("end")), 1);
    // A new Preferences object reads the file from disk, so the value checked below is one that
    // the ended process really wrote.
    const auto stored = Preferences(home.filePath(QStringLiteral("shared_preferences.json"))).getConfigMap();
    ASSERT_TRUE(stored.has_value()) << run.lines.join('\n').toStdString();
    EXPECT_EQ(Config::fromJson(*stored).appSettingProps.testUrl, "http://127.0.0.1/changed-before-exit");
}

TEST(ProcessExitWatchdogTest, TheHangingCloseEndsOnlyOnceTheWatchdogHasFired) {
    const ProbeRun run = runProbe({"hang-core", "--watchdog-ms", "400"});
    const QString end = run.first(QStringLiteral("end "));
    ASSERT_FALSE(end.isEmpty());
    // The number follows the four characters of "end ", so "end 412" gives 412 and passes. Text
    // that is no number turns into 0 and fails. Only the lower bound is checked, since a busy
    // machine may take longer.
    EXPECT_GE(end.mid(4).toLongLong(), 400);
}

// ---- wiping all data ----

TEST(ClearAllDataTest, LeavesScriptsOnlyAndEnds) {
    QTemporaryDir home;
    const ProbeRun run = runProbe({"clear", "--core"}, home.path());
    EXPECT_EQ(run.count(QStringLiteral("end")), 1);
    for (const char* gone : {"database.sqlite", "profiles", "config.yaml", "backup.zip"}) {
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QString::fromUtf8(gone)))) << gone;
    }
    // The directory was empty when the probe started, so this script was created during the run
    // and then survived the wipe.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("scripts/3.js"))));
    Preferences preferences(home.filePath(QStringLiteral("shared_preferences.json")));
    // The settings are gone as well: reading them again finds no config, and the version is back
    // at 0.
    EXPECT_FALSE(preferences.getConfigMap().has_value());
    EXPECT_EQ(preferences.getVersion(), 0);
}

TEST(ClearAllDataTest, AFailureAfterTheDatabaseClosedStillEnds) {
    QTemporaryDir home;
    const ProbeRun run = runProbe({"clear", "--core", "--locked"}, home.path());
    EXPECT_EQ(run.count(QStringLiteral("end")), 1);
    // The failure is logged once and goes no further. The database and the profiles are gone all
    // the same, and the process still reaches its end.
    EXPECT_EQ(run.count(QStringLiteral("log handleClear error: ")), 1);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("database.sqlite"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("profiles"))));
}

// ---- closing, hiding, showing ----

class SystemActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        controller = std::make_unique<WindowController>(&window, nullptr);
        controller->show();
        // Showing a window may need the event loop to run, so each test starts only once it is
        // really visible.
        ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    }

    // Makes a fresh context for each action, with all of them sharing the fixture's window,
    // settings and preferences. Ending the process only counts up, so the test process lives on,
    // and closing the core finishes at once.
    SystemActionContext context() {
        SystemActionContext c;
        c.window = controller.get();
        c.settings = settings.port();
        c.preferences = &preferences;
        c.endProcess = [this] { ++ends; };
        c.closeCore = []() -> QCoro::Task<void> { co_return; };
        // Reads the member at each call, so a test may change trayShown even after the action has
        // been built.
        c.trayAvailable = [this] { return trayShown; };
        return c;
    }

    // Has to stay first: members are built in the order of declaration, and both the key path and
    // the preferences path below are taken from it.
    QTemporaryDir dir;
    Installed<DataProtection> protection{dir.filePath(QStringLiteral("keys/user.key")).toStdString()};
    QWindow window;
    // Holds a pointer to the window above. Declared after it, the controller is destroyed first,
    // while the window still exists.
    std::unique_ptr<WindowController> controller;
    test::HeldSettings settings;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.json"))};
    int ends = 0;
    bool trayShown = true;
};

TEST_F(SystemActionTest, CloseToTheTraySavesTheSettingsAndHidesOnlyWithATray) {
    // With this setting off, a plain handleClose() would exit, as the next test shows. The hiding
    // below therefore comes from the false argument, which keeps the exit out of it.
    settings.config.appSettingProps.minimizeOnExit = false;
    settings.config.appSettingProps.testUrl = "http://127.0.0.1/saved";
    {
        SystemAction action(context());
        await(action.handleClose(false));
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(ends, 0);
        // Read back through the preferences, so hiding has also stored the settings and not only
        // changed the window.
        const auto stored = preferences.getConfigMap();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(Config::fromJson(*stored).appSettingProps.testUrl, "http://127.0.0.1/saved");
    }
    // Without a tray icon the window would be lost: it is minimised instead.
    controller->show();
    trayShown = false;
    SystemAction action(context());
    await(action.handleClose(false));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowStates() & Qt::WindowMinimized);
    EXPECT_FALSE(action.isExiting());
}

TEST_F(SystemActionTest, CloseExitsUnlessMinimizeOnExitIsOn) {
    settings.config.appSettingProps.minimizeOnExit = true;
    SystemAction hiding(context());
    await(hiding.handleClose());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(hiding.isExiting());

    controller->show();
    settings.config.appSettingProps.minimizeOnExit = false;
    // A second action, since the exiting state belongs to the action: the first one stays out of
    // it and has not raised ends, so the count below is this one's alone.
    SystemAction exiting(context());
    await(exiting.handleClose());
    EXPECT_TRUE(exiting.isExiting());
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(window.isVisible());
}

// A desktop without a notification area, or one where the icon did not come
// up: a hidden window could never come back, so the close request exits in
// order although minimise-on-exit is on.
TEST_F(SystemActionTest, ACloseRequestWithoutAShownTrayIconExitsInsteadOfHiding) {
    settings.config.appSettingProps.minimizeOnExit = true;
    // The tray object of the client, whose icon is not up (no notification
    // area here, and no update ran).
    Tray tray(dir.path());
    ASSERT_FALSE(tray.isShown());
    const struct {
        const char* name;
        bool useTrayObject;  // else the hook answers
    } cases[] = {{"the hook says no tray", false}, {"the tray's icon is not shown", true}};
    for (const auto& c : cases) {
        controller->show();
        ASSERT_TRUE(waitFor([&] { return window.isVisible(); })) << c.name;
        // The counter runs on across both cases, so each one compares with its own starting value.
        const int endsBefore = ends;
        // Written with this-> because the new variable hides the method of the same name from its
        // own initialiser on.
        SystemActionContext context = this->context();
        trayShown = false;
        if (c.useTrayObject) {
            // Takes the hook away, so that the answer has to come from the tray object. In the
            // first case the hook stays and answers false through trayShown.
            context.trayAvailable = nullptr;
            context.tray = &tray;
        }
        SystemAction action(std::move(context));
        await(action.handleClose());
        EXPECT_TRUE(action.isExiting()) << c.name;
        EXPECT_EQ(ends, endsBefore + 1) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
        // Sets this apart from handleClose(false), which minimises the window when there is no
        // tray. Here the window is closed by the exit instead.
        EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized) << c.name;
    }
}

TEST_F(SystemActionTest, UpdateVisibleHidesWhenTheWindowCannotTellAndShowsAHiddenOne) {
    std::optional<bool> answer;
    SystemActionContext c = context();
    // Stands in for the window's own answer and refers to the local variable, so each change of it
    // below counts for the next call.
    c.windowVisible = [&] { return answer; };
    SystemAction action(std::move(c));
    // The three calls go through the possible answers: no answer hides, false shows, and true
    // hides again. An unknown state is thus treated like a visible window.
    action.updateVisible();
    EXPECT_FALSE(window.isVisible());
    answer = false;
    action.updateVisible();
    EXPECT_TRUE(window.isVisible());
    answer = true;
    action.updateVisible();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SystemActionTest, TheTrayMenuFlipsTheirSettingsAndKeepsTheRest) {
    settings.config.appSettingProps.testUrl = "http://127.0.0.1/kept";
    SystemAction action(context());
    // A copy taken before the flips. The checks compare with its negated values, so they hold
    // whatever the defaults are.
    const Config before = settings.config;
    action.updateAutoLaunch();
    action.updateSystemProxy();
    action.updateTun();
    EXPECT_EQ(settings.config.appSettingProps.autoLaunch, !before.appSettingProps.autoLaunch);
    EXPECT_EQ(settings.config.networkProps.systemProxy, !before.networkProps.systemProxy);
    EXPECT_EQ(settings.config.patchTandrelConfig.tun.enable, !before.patchTandrelConfig.tun.enable);
    EXPECT_EQ(settings.config.appSettingProps.testUrl, "http://127.0.0.1/kept");
    action.updateTun();
    // Flipped twice, the whole patch config equals the copy again, which also shows that the flip
    // touches no other field in it.
    EXPECT_EQ(settings.config.patchTandrelConfig, before.patchTandrelConfig);
}

TEST_F(SystemActionTest, UpdateLocalIpShowsThePendingStateFirst) {
    std::vector<std::optional<QString>> seen;
    SystemActionContext c = context();
    c.setLocalIp = [&](std::optional<QString> ip) { seen.push_back(ip); };
    c.localIpAddress = [] { return QStringLiteral("192.0.2.7"); };
    c.localIpDelay = 50ms;
    SystemAction action(std::move(c));
    // The task runs up to its first wait inside this call. The empty address is therefore already
    // in the list on the next line, before the event loop has had a turn.
    auto running = futureOf(action.updateLocalIp());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::nullopt);
    // Lets the 50 ms delay pass. Only then does the address arrive, as the second and last entry.
    ASSERT_TRUE(settle(running));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::optional<QString>(QStringLiteral("192.0.2.7")));
}

}  // namespace
}  // namespace brisel
