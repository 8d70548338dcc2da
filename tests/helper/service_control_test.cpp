// The install and uninstall sequences, driven through an in-process fake of
// the service manager that plays back scripted answers and logs each call.

#include "helper/service_control.h"

#include "helper/installation.h"
#include "helper/service_control_systemd.h"
#include "tests/helper/helper_harness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace brisel::helper {
namespace {

using namespace std::chrono_literals;

// One scripted answer. When fail is set the fake returns that error and value is not used.
struct Step {
    int value = 0;  // a state code, where the call returns one
    std::optional<ScmErrorKind> fail;
};

Step ok(int value = 0) { return {value, std::nullopt}; }
Step fail(ScmErrorKind kind = ScmErrorKind::other) { return {0, kind}; }
// The raw state codes that the fake returns. The sequences translate them themselves, which is why
// other tests can feed in codes such as 9 or 0 and expect an "unknown state" report.
constexpr int kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4;

class FakeControl;

// A handle that keeps no state of its own: each call takes its answer from the FakeControl, which
// therefore has to outlive it. The members are defined further down because FakeControl is still
// incomplete here.
class FakeService final : public ServiceHandle {
  public:
    explicit FakeService(FakeControl& control) : control_(control) {}
    ~FakeService() override;
    ScmResult<int> queryState() override;
    ScmResult<Unit> start() override;
    ScmResult<int> controlStop() override;
    ScmResult<Unit> remove() override;

  private:
    FakeControl& control_;
};

// Like FakeService, it borrows the FakeControl and lowers its handle count on destruction. Opening
// and creating a service both yield a FakeService on the same control, so a script cannot tell
// handles apart, only operations.
class FakeManager final : public ServiceManager {
  public:
    explicit FakeManager(FakeControl& control) : control_(control) {}
    ~FakeManager() override;
    ScmResult<std::unique_ptr<ServiceHandle>> openService(unsigned rights) override;
    ScmResult<std::unique_ptr<ServiceHandle>> createService(const std::filesystem::path& executable) override;

  private:
    FakeControl& control_;
};

// Stands in for the whole platform layer. A test fills script, runs a sequence, and then looks at
// calls, clock and openHandles. Script keys are operation names, with the rights or the path in
// brackets where the call has them, so a sequence asking for other rights meets an unscripted key
// and fails the test.
class FakeControl final : public ServiceControl {
  public:
    std::map<std::string, std::deque<Step>> script;
    std::vector<std::string> calls;
    // Virtual time, which starts at zero and moves only in sleep(). Timeouts of ten seconds
    // therefore cost no real time and can be compared exactly.
    std::chrono::steady_clock::time_point clock{};
    // An errno value for executablePath() to fail with; prepareFailure does the same for
    // prepareInstallation(). These calls are logged but take no answer from the script.
    std::optional<int> pathFailure;
    std::optional<int> prepareFailure;
    std::optional<std::string> checkFailure;
    // Managers and services opened but not yet destroyed. Tests expect zero after a sequence
    // returns, on success and on failure alike.
    int openHandles = 0;

    // Plays the next scripted answer of an operation; repeats the last
    // one when it is the only one left.
    Step next(const std::string& op) {
        // Logged before the answer is looked up, so a refused or unscripted call also appears in
        // calls.
        calls.push_back(op);
        // For an unknown key this inserts an empty queue, which the next check turns into a test
        // failure and a plain error instead of reading from an empty deque.
        auto& steps = script[op];
        if (steps.empty()) {
            ADD_FAILURE() << "unscripted call " << op;
            return fail();
        }
        Step step = steps.front();
        if (steps.size() > 1) steps.pop_front();
        return step;
    }

    // Builds a chain of two causes, with the operation's own text innermost. The sequence then
    // puts its own context on top, and the report lists these two as causes 0 and 1.
    static ScmError error(ScmErrorKind kind, const std::string& op) {
        return ScmError{kind, Error(op + " failed (os error 5)").context("IO error in winapi call")};
    }

    ScmResult<std::unique_ptr<ServiceManager>> openManager(unsigned rights) override {
        const std::string op = "openManager(" + std::to_string(rights) + ")";
        Step step = next(op);
        if (step.fail) return error(*step.fail, "openManager");
        // Counted only once the open has succeeded, because a failed open makes no object whose
        // destructor would lower the count again.
        ++openHandles;
        return std::unique_ptr<ServiceManager>(std::make_unique<FakeManager>(*this));
    }

    Result<std::filesystem::path> executablePath() override {
        calls.push_back("executablePath");
        if (pathFailure) return Error::fromErrno(*pathFailure);
        return std::filesystem::path("/opt/brisel/BriselHelperService");
    }

    Status prepareInstallation() override {
        calls.push_back("prepare");
        if (prepareFailure) return Error::fromErrno(*prepareFailure);
        return success();
    }

    Status checkProgramFiles(const std::filesystem::path& executable) override {
        calls.push_back("check(" + executable.string() + ")");
        if (checkFailure) return Error(*checkFailure);
        return success();
    }

    std::chrono::steady_clock::time_point now() override { return clock; }
    // Advancing the clock here is what lets a polling loop reach its limit; without it, a script
    // that repeats its last state would keep the loop running forever.
    void sleep(std::chrono::milliseconds duration) override {
        calls.push_back("sleep");
        clock += duration;
    }
};

FakeService::~FakeService() { --control_.openHandles; }
FakeManager::~FakeManager() { --control_.openHandles; }

ScmResult<int> FakeService::queryState() {
    Step step = control_.next("query");
    if (step.fail) return FakeControl::error(*step.fail, "query");
    return step.value;
}

ScmResult<Unit> FakeService::start() {
    Step step = control_.next("start");
    if (step.fail) return FakeControl::error(*step.fail, "start");
    return Unit{};
}

ScmResult<int> FakeService::controlStop() {
    Step step = control_.next("stop");
    if (step.fail) return FakeControl::error(*step.fail, "stop");
    return step.value;
}

ScmResult<Unit> FakeService::remove() {
    Step step = control_.next("delete");
    if (step.fail) return FakeControl::error(*step.fail, "delete");
    return Unit{};
}

ScmResult<std::unique_ptr<ServiceHandle>> FakeManager::openService(unsigned rights) {
    Step step = control_.next("open(" + std::to_string(rights) + ")");
    if (step.fail) return FakeControl::error(*step.fail, "open");
    ++control_.openHandles;
    return std::unique_ptr<ServiceHandle>(std::make_unique<FakeService>(control_));
}

ScmResult<std::unique_ptr<ServiceHandle>> FakeManager::createService(
    const std::filesystem::path& executable) {
    Step step = control_.next("create(" + executable.string() + ")");
    if (step.fail) return FakeControl::error(*step.fail, "create");
    ++control_.openHandles;
    return std::unique_ptr<ServiceHandle>(std::make_unique<FakeService>(control_));
}

// Rights as the sequences ask for them.
const std::string kInstallManager = "openManager(3)";
// Uninstalling asks the manager for fewer rights than installing, and the number is part of the
// key. A sequence that opened the manager with the wrong rights would not find its script entry.
const std::string kUninstallManager = "openManager(1)";
const std::string kOpenForRemoval = "open(65572)";
// Differs from the removal key only in its rights. The sequences open the service this way after a
// delete, to see whether it is gone, so the two kinds of open can be scripted apart.
const std::string kOpenForQuery = "open(4)";
const std::string kCreate = "create(/opt/brisel/BriselHelperService)";
const std::string kCheck = "check(/opt/brisel/BriselHelperService)";
constexpr auto kMissing = ScmErrorKind::serviceDoesNotExist;
constexpr auto kMarked = ScmErrorKind::serviceMarkedForDelete;

std::string outcome(const Status& status) { return status ? "ok" : status.error().report(); }

// With no service to remove, the sequence goes straight from the failed open to creation. The
// query answers 2, 2, 4 give two sleeps between three queries, and the loop ends as soon as the
// service runs.
TEST(HelperServiceControl, InstallsOnACleanMachine) {
    FakeControl fake;
    fake.script = {{kInstallManager, {ok()}},
                   {kOpenForRemoval, {fail(kMissing)}},
                   {kCreate, {ok()}},
                   {"start", {ok()}},
                   {"query", {ok(kStartPending), ok(kStartPending), ok(kRunning)}}};
    EXPECT_EQ(outcome(installService(fake)), "ok");
    // The order matters: the program is checked before the manager is opened, and the installation
    // is prepared before the service exists, so the service never starts without its secret.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"executablePath", kCheck, kInstallManager, kOpenForRemoval, "prepare",
                                        kCreate, "start", "query", "sleep", "query", "sleep", "query"}));
    EXPECT_EQ(fake.openHandles, 0);
}

// Traces the full replacement. The stop is refused in StartPending and sent again once the state
// is Running; StopPending is then only waited out. After the delete, the service first still
// opens, then is marked for deletion, then is missing, and only then is the new one created. A
// start that answers "already running" counts as started, and the last query confirms it.
TEST(HelperServiceControl, InstallReplacesARunningService) {
    FakeControl fake;
    fake.script = {{kInstallManager, {ok()}},
                   {kOpenForRemoval, {ok()}},
                   // Refuses the stop while starting, then accepts it.
                   {"query", {ok(kStartPending), ok(kRunning), ok(kStopPending), ok(kStopped), ok(kRunning)}},
                   {"stop", {fail(ScmErrorKind::serviceCannotAcceptControl), ok(kStopPending)}},
                   {"delete", {ok()}},
                   {kOpenForQuery, {ok(), fail(kMarked), fail(kMissing)}},
                   {kCreate, {ok()}},
                   {"start", {fail(ScmErrorKind::serviceAlreadyRunning)}}};
    EXPECT_EQ(outcome(installService(fake)), "ok");
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{
                  "executablePath", kCheck,    kInstallManager, kOpenForRemoval, "query",       "stop",
                  "sleep",          "query",   "stop",          "sleep",         "query",       "sleep",
                  "query",          "delete",  kOpenForQuery,   "sleep",         kOpenForQuery, "sleep",
                  kOpenForQuery,    "prepare", kCreate,         "start",         "query"}));
    EXPECT_EQ(fake.openHandles, 0);
}

TEST(HelperServiceControl, ReportsEachInstallFailure) {
    struct Case {
        std::string name;
        std::map<std::string, std::deque<Step>> script;
        std::optional<int> pathFailure;
        std::string report;
        // This and the next field come last and have defaults, so that rows which don't need them
        // can leave them out.
        std::optional<int> prepareFailure = std::nullopt;
        std::optional<std::string> checkFailure = std::nullopt;
    };
    const std::string osCauses = "\n\nCaused by:\n    0: IO error in winapi call\n    1: ";
    // The script of a clean install up to the start. It has no "query" entry, so a row that gets
    // past the start has to add one.
    const std::map<std::string, std::deque<Step>> clean{
        {kInstallManager, {ok()}}, {kOpenForRemoval, {fail(kMissing)}}, {kCreate, {ok()}}, {"start", {ok()}}};
    // Returns a copy of the clean script with the given operations replaced, not extended: a row's
    // queue takes the place of the old one.
    auto with = [&](std::map<std::string, std::deque<Step>> extra) {
        auto s = clean;
        for (auto& [k, v] : extra) s[k] = v;
        return s;
    };
    const Case cases[] = {
        {"manager",
         {{kInstallManager, {fail()}}},
         {},
         "Error: open Windows service manager" + osCauses + "openManager failed (os error 5)"},
        {"open existing",
         with({{kOpenForRemoval, {fail()}}}),
         {},
         "Error: open existing helper service" + osCauses + "open failed (os error 5)"},
        {"own path", clean, 2,
         "Error: resolve helper executable path\n\nCaused by:\n    No such file or directory (os error 2)"},
        // Nothing is created without the installation's secret.
        {"secret",
         clean,
         {},
         "Error: create helper installation secret\n\nCaused by:\n    Permission denied (os error 13)",
         13},
        // A program others could replace is refused before anything changes.
        {"unsafe program",
         clean,
         {},
         "Error: /opt/brisel can be written by others (mode 0777)",
         {},
         "/opt/brisel can be written by others (mode 0777)"},
        {"create",
         with({{kCreate, {fail()}}}),
         {},
         "Error: create helper service" + osCauses + "create failed (os error 5)"},
        {"start",
         with({{"start", {fail()}}}),
         {},
         "Error: start helper service" + osCauses + "start failed (os error 5)"},
        {"query",
         with({{"query", {fail()}}}),
         {},
         "Error: query helper service after starting" + osCauses + "query failed (os error 5)"},
        {"unknown state",
         with({{"query", {ok(9)}}}),
         {},
         "Error: query helper service after starting\n\nCaused by:\n    service reported an unknown state 9"},
        {"stopped",
         with({{"query", {ok(kStartPending), ok(kStopped)}}}),
         {},
         "Error: helper service stopped during startup"},
        {"timeout",
         with({{"query", {ok(kStartPending)}}}),
         {},
         "Error: timed out waiting for helper service to run from StartPending"},
    };
    for (const auto& c : cases) {
        FakeControl fake;
        fake.script = c.script;
        fake.pathFailure = c.pathFailure;
        fake.prepareFailure = c.prepareFailure;
        fake.checkFailure = c.checkFailure;
        EXPECT_EQ(outcome(installService(fake)), c.report) << c.name;
        // Exactly these two calls, so the refusal comes before the manager is even opened.
        if (c.checkFailure) {
            EXPECT_EQ(fake.calls, (std::vector<std::string>{"executablePath", kCheck})) << c.name;
        }
        // The manager and the old service have been dealt with by this point, so the full call
        // list is not compared; what counts is that no service was created.
        if (c.prepareFailure) {
            EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), kCreate), 0) << c.name;
        }
        EXPECT_EQ(fake.openHandles, 0) << c.name;
    }
}

// The only query answer repeats, so the service never leaves StartPending. One query before the
// first sleep and one after each of the 100 sleeps make 101, which shows that the state is read
// once more at the limit before giving up.
TEST(HelperServiceControl, WaitsTheWholeLimitBeforeTimingOut) {
    FakeControl fake;
    fake.script = {{kInstallManager, {ok()}},
                   {kOpenForRemoval, {fail(kMissing)}},
                   {kCreate, {ok()}},
                   {"start", {ok()}},
                   {"query", {ok(kStartPending)}}};
    EXPECT_FALSE(installService(fake));
    // 100 sleeps of 100 ms, then the query at 10 s still counts.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "query"), 101);
    EXPECT_EQ(fake.clock.time_since_epoch(), 10s);
}

// Compares both the report and the exact calls, so a sequence that went on after a failure would
// be noticed. None of the rows looks up or checks the executable: a service can be removed even
// when its program is gone or no longer acceptable.
TEST(HelperServiceControl, UninstallsInEveryState) {
    struct Case {
        std::string name;
        std::map<std::string, std::deque<Step>> script;
        std::string report;
        std::vector<std::string> calls;
    };
    const std::string osCauses = "\n\nCaused by:\n    0: IO error in winapi call\n    1: ";
    // Answers that mean the goal is already reached are not failures. A missing service ends the
    // work at once; one already marked for deletion skips stop and delete and is only waited for;
    // "not active" in reply to a stop leads on to the delete; and a delete answered with "marked"
    // still goes on to the deletion check.
    const Case cases[] = {
        {"not installed",
         {{kUninstallManager, {ok()}}, {kOpenForRemoval, {fail(kMissing)}}},
         "ok",
         {kUninstallManager, kOpenForRemoval}},
        {"marked for delete",
         {{kUninstallManager, {ok()}}, {kOpenForRemoval, {fail(kMarked)}}, {kOpenForQuery, {fail(kMissing)}}},
         "ok",
         {kUninstallManager, kOpenForRemoval, kOpenForQuery}},
        {"stopped",
         {{kUninstallManager, {ok()}},
          {kOpenForRemoval, {ok()}},
          {"query", {ok(kStopped)}},
          {"delete", {ok()}},
          {kOpenForQuery, {fail(kMissing)}}},
         "ok",
         {kUninstallManager, kOpenForRemoval, "query", "delete", kOpenForQuery}},
        {"not active when stopping",
         {{kUninstallManager, {ok()}},
          {kOpenForRemoval, {ok()}},
          {"query", {ok(kRunning)}},
          {"stop", {fail(ScmErrorKind::serviceNotActive)}},
          {"delete", {fail(kMarked)}},
          {kOpenForQuery, {fail(kMissing)}}},
         "ok",
         {kUninstallManager, kOpenForRemoval, "query", "stop", "delete", kOpenForQuery}},
        {"manager refused",
         {{kUninstallManager, {fail()}}},
         "Error: open Windows service manager" + osCauses + "openManager failed (os error 5)",
         {kUninstallManager}},
        {"query failure",
         {{kUninstallManager, {ok()}}, {kOpenForRemoval, {ok()}}, {"query", {fail()}}},
         "Error: query helper service before stopping" + osCauses + "query failed (os error 5)",
         {kUninstallManager, kOpenForRemoval, "query"}},
        {"stop failure",
         {{kUninstallManager, {ok()}},
          {kOpenForRemoval, {ok()}},
          {"query", {ok(kRunning)}},
          {"stop", {fail()}}},
         "Error: stop helper service" + osCauses + "stop failed (os error 5)",
         {kUninstallManager, kOpenForRemoval, "query", "stop"}},
        {"stop returns an unknown state",
         {{kUninstallManager, {ok()}},
          {kOpenForRemoval, {ok()}},
          {"query", {ok(kRunning)}},
          {"stop", {ok(0)}}},
         "Error: stop helper service\n\nCaused by:\n    service reported an unknown state 0",
         {kUninstallManager, kOpenForRemoval, "query", "stop"}},
        {"delete failure",
         {{kUninstallManager, {ok()}},
          {kOpenForRemoval, {ok()}},
          {"query", {ok(kStopped)}},
          {"delete", {fail()}}},
         "Error: delete helper service" + osCauses + "delete failed (os error 5)",
         {kUninstallManager, kOpenForRemoval, "query", "delete"}},
        {"deletion check failure",
         {{kUninstallManager, {ok()}},
          {kOpenForRemoval, {ok()}},
          {"query", {ok(kStopped)}},
          {"delete", {ok()}},
          {kOpenForQuery, {fail()}}},
         "Error: check helper service deletion" + osCauses + "open failed (os error 5)",
         {kUninstallManager, kOpenForRemoval, "query", "delete", kOpenForQuery}},
    };
    for (const auto& c : cases) {
        FakeControl fake;
        fake.script = c.script;
        // Runs the command entry point, not only the service steps, so the report is the one a
        // user would get.
        EXPECT_EQ(outcome(uninstallCommand(fake)), c.report) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
        EXPECT_EQ(fake.openHandles, 0) << c.name;
    }
}

// Covers the two waits of a removal, for the stop and for the deletion. Only the first names a
// state in its message. In the StopPending row no stop is scripted, so sending one would fail the
// test: a service already stopping is left to finish.
TEST(HelperServiceControl, UninstallTimesOutWithTheLastStateRead) {
    struct Case {
        std::map<std::string, std::deque<Step>> script;
        std::string report;
    };
    const Case cases[] = {
        // Keeps refusing the stop control; it is sent again in every poll.
        {{{kUninstallManager, {ok()}},
          {kOpenForRemoval, {ok()}},
          {"query", {ok(kStartPending)}},
          {"stop", {fail(ScmErrorKind::serviceCannotAcceptControl)}}},
         "Error: timed out waiting for helper service to stop from StartPending"},
        {{{kUninstallManager, {ok()}}, {kOpenForRemoval, {ok()}}, {"query", {ok(kStopPending)}}},
         "Error: timed out waiting for helper service to stop from StopPending"},
        {{{kUninstallManager, {ok()}},
          {kOpenForRemoval, {ok()}},
          {"query", {ok(kStopped)}},
          {"delete", {ok()}},
          {kOpenForQuery, {ok()}}},
         "Error: timed out waiting for helper service deletion"},
        {{{kUninstallManager, {ok()}}, {kOpenForRemoval, {fail(kMarked)}}, {kOpenForQuery, {fail(kMarked)}}},
         "Error: timed out waiting for helper service deletion"},
    };
    for (const auto& c : cases) {
        FakeControl fake;
        fake.script = c.script;
        EXPECT_EQ(outcome(uninstallCommand(fake)), c.report);
        // In each row only one of the waits uses up time, so the clock shows exactly one limit.
        EXPECT_EQ(fake.clock.time_since_epoch(), 10s);
        EXPECT_EQ(fake.openHandles, 0);
    }
    // Runs the first row again to count the stops: one in the first poll and one after each of 100
    // sleeps, 101 in all.
    FakeControl fake;
    fake.script = cases[0].script;
    EXPECT_FALSE(uninstallCommand(fake));
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "stop"), 101);
}

// Code 0 means the control was accepted and 120 that it was not. Interrogate is accepted without
// touching the service, so only Stop may reach the callback.
TEST(HelperServiceControl, AnswersControlCodes) {
    int stops = 0;
    // The lambda captures nothing; the counter reaches it through the context pointer that is
    // passed along with it.
    auto stop = [](void* counter) { ++*static_cast<int*>(counter); };
    struct Case {
        unsigned code;
        int answer;
    };
    // Stop, Interrogate; Pause, Continue, Shutdown, Preshutdown, a user code.
    const Case cases[] = {{1, 0}, {4, 0}, {2, 120}, {3, 120}, {5, 120}, {15, 120}, {128, 120}, {1, 0}};
    for (const auto& c : cases) EXPECT_EQ(serviceControlAnswer(c.code, stop, &stops), c.answer) << c.code;
    // Two of the eight codes are Stop, so any other code that ran the callback would raise this
    // count.
    EXPECT_EQ(stops, 2);
}

// A path of plain characters stays bare; others are put in quotes, with quotes and backslashes
// escaped. Percent signs and dollars are doubled because systemd would otherwise expand them as
// specifiers and variables, so /opt/100%/$x becomes "/opt/100%%/$$x".
TEST(HelperServiceControl, WritesTheSystemdUnit) {
    EXPECT_EQ(systemdQuotedPath("/opt/brisel/BriselHelperService"), "/opt/brisel/BriselHelperService");
    EXPECT_EQ(systemdQuotedPath("/opt/my apps/BriselHelperService"), "\"/opt/my apps/BriselHelperService\"");
    EXPECT_EQ(systemdQuotedPath("/opt/a\"b/x"), "\"/opt/a\\\"b/x\"");
    EXPECT_EQ(systemdQuotedPath("/opt/100%/$x"), "\"/opt/100%%/$$x\"");
    EXPECT_EQ(systemdQuotedPath("/opt/a\\b"), "\"/opt/a\\\\b\"");
    const std::string unit = systemdUnitText("/opt/my apps/BriselHelperService");
    EXPECT_NE(unit.find("ExecStart=\"/opt/my apps/BriselHelperService\"\n"), std::string::npos);
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=multi-user.target\n"), std::string::npos);
    EXPECT_EQ(unit.find("User="), std::string::npos);  // runs as root
    // Room for many connections, so a flood meets the connection limit first.
    EXPECT_NE(unit.find("LimitNOFILE=8192\n"), std::string::npos);
}

// Settles who the installation is for when it runs elevated. The helper's own variable wins over
// PKEXEC_UID, which wins over SUDO_UID, and without any of them it is the calling user. An empty
// value counts as unset, while "12x" is an error and is not read as 12.
TEST(HelperServiceControl, NamesTheInstallingUser) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;  // the id, or the error
    };
    const std::string self = std::to_string(::getuid());
    const Case cases[] = {
        {{}, self},
        {{{"SUDO_UID", "1000"}}, "1000"},
        {{{"PKEXEC_UID", "1001"}, {"SUDO_UID", "1000"}}, "1001"},
        {{{"BRISEL_HELPER_INSTALL_USER", "1002"}, {"PKEXEC_UID", "1001"}}, "1002"},
        {{{"BRISEL_HELPER_INSTALL_USER", "root"}}, "0"},
        {{{"BRISEL_HELPER_INSTALL_USER", "no-such-user-here"}}, "unknown installing user: no-such-user-here"},
        {{{"SUDO_UID", "12x"}}, "invalid SUDO_UID: 12x"},
        {{{"PKEXEC_UID", ""}}, self},
    };
    for (const Case& c : cases) {
        // Replaces getenv, with null for an unset name, so the test depends on no real variable.
        // The returned pointer refers to a string in the case's own map, which outlives the call.
        Result<unsigned> user = installingUser([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(user ? std::to_string(*user) : user.error().message(), c.expected);
    }
}

// The marker path does not exist, which the control takes to mean that systemd is not running. The
// error comes from opening the manager, a step that precedes any change to the machine. The front
// of the chain is the outermost context.
TEST(HelperServiceControl, RefusesWithoutSystemd) {
    SystemdServiceControl control("/nonexistent/units", "/nonexistent/systemd", ::geteuid());
    const Status installed = installService(control);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().chain().front(), "open Windows service manager");
    EXPECT_NE(installed.error().report().find("systemd is not running"), std::string::npos);
}

}  // namespace
}  // namespace brisel::helper

namespace brisel::helper {
namespace {

// The systemd layer against a stand-in systemctl on PATH that records its
// arguments and keeps the unit's state in a file.
class HelperSystemd : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto script = dir.path() / "systemctl";
        {
            // The inner scope closes the stream, so the script is complete on disk before anything
            // runs it.
            std::ofstream out(script);
            // Each run adds its arguments as one line to "calls". Only show, start and stop touch
            // the state; other verbs, such as enable or daemon-reload, do nothing and succeed.
            out << "#!/bin/sh\n"
                   "echo \"$*\" >> \"$FAKE_SYSTEMD/calls\"\n"
                   "case \"$1\" in\n"
                   "  show) cat \"$FAKE_SYSTEMD/state\" ;;\n"
                   "  start) echo active > \"$FAKE_SYSTEMD/state\" ;;\n"
                   "  stop) echo inactive > \"$FAKE_SYSTEMD/state\" ;;\n"
                   "esac\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::filesystem::create_directory(dir.path() / "units");
        // An existing marker folder makes the control believe that systemd is running.
        std::filesystem::create_directory(dir.path() / "marker");
        setState("inactive");
        oldPath = std::getenv("PATH");
        ::setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
        ::setenv("FAKE_SYSTEMD", dir.path().c_str(), 1);
        // The installation's secret goes into the test's folder, for the
        // user the elevation tool names.
        ::setenv("BRISEL_HELPER_SECRET_FILE", (dir.path() / "state-dir" / "secret").c_str(), 1);
        ::setenv("SUDO_UID", std::to_string(::geteuid()).c_str(), 1);
    }

    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        ::unsetenv("FAKE_SYSTEMD");
        ::unsetenv("BRISEL_HELPER_SECRET_FILE");
        ::unsetenv("SUDO_UID");
    }

    // Overwrites the previous state. The temporary stream is closed at the end of the statement,
    // so the next show reads the new value.
    void setState(const std::string& state) const { std::ofstream(dir.path() / "state") << state << "\n"; }

    // Also empties the log: each call returns only the commands run since the one before, and an
    // empty list when there were none. Calling it twice in a row loses nothing but gives the lines
    // only once.
    std::vector<std::string> calls() const {
        std::ifstream in(dir.path() / "calls");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::filesystem::remove(dir.path() / "calls");
        return lines;
    }

    test::TempDir dir;
    std::string oldPath;
};

TEST_F(HelperSystemd, InstallsAndUninstallsTheUnit) {
    SystemdServiceControl control(dir.path() / "units", dir.path() / "marker", ::geteuid());
    // Polls every millisecond in place of the usual 100, as real commands run here and the waits
    // take real time.
    const PollTiming fast{1ms, 10000ms};
    const std::string unit = "BriselHelperService.service";
    const std::string show = "show --property=ActiveState --value " + unit;

    ASSERT_TRUE(installService(control, fast));
    Result<Installation> installation = readInstallation(dir.path() / "state-dir" / "secret");
    ASSERT_TRUE(installation) << installation.error().report();
    // SetUp put this user into SUDO_UID, so the secret is made out to the test's own user and can
    // be read back.
    EXPECT_EQ(installation->account.uid, ::geteuid());
    const std::string firstSecret = installation->secret;
    const auto unitFile = dir.path() / "units" / unit;
    std::ifstream in(unitFile);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ExecStart=" + control.executablePath().value().string() + "\n"), std::string::npos);
    EXPECT_EQ(calls(), (std::vector<std::string>{"daemon-reload", "enable " + unit,
                                                 "start --no-block " + unit, show}));

    // Installing again first removes the running service.
    ASSERT_TRUE(installService(control, fast));
    // The old unit is stopped, disabled and cleared from systemd before the new one is loaded and
    // enabled. The earlier calls() removed the log, so the first installation's commands are not
    // in this list.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{show, show, "stop --no-block " + unit, show, show, "disable " + unit,
                                        "daemon-reload", "reset-failed " + unit, "daemon-reload",
                                        "enable " + unit, "start --no-block " + unit, show}));
    // Each installation has a secret of its own.
    EXPECT_NE(readInstallation(dir.path() / "state-dir" / "secret")->secret, firstSecret);

    ASSERT_TRUE(uninstallCommand(control, fast));
    EXPECT_FALSE(std::filesystem::exists(unitFile));
    // symlink_status looks at the path itself, so even a dangling link left behind would count as
    // existing.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "state-dir" / "secret")));
    EXPECT_TRUE(uninstallCommand(control, fast));  // nothing left to remove
}

// No unit is installed here, yet the uninstall still reaches the secret and has to fail on it.
// Each case puts something at the secret's path that the installer would not have left there, and
// the command must report it and leave it alone.
TEST_F(HelperSystemd, UninstallRemovesOnlyTheSecretItWrote) {
    SystemdServiceControl control(dir.path() / "units", dir.path() / "marker", ::geteuid());
    const auto secret = dir.path() / "state-dir" / "secret";
    const auto elsewhere = dir.path() / "elsewhere";
    std::filesystem::create_directories(secret.parent_path());
    std::filesystem::create_directories(elsewhere);
    // A genuine secret, so that in the link case nothing but the link itself can be the reason for
    // refusing.
    ASSERT_TRUE(writeInstallationSecret(elsewhere / "secret", ::geteuid()));
    namespace fs = std::filesystem;
    struct Case {
        std::string label;
        std::function<void()> place;
        std::string cause;
    };
    const std::vector<Case> cases{
        {"a link to a secret", [&] { fs::create_symlink(elsewhere / "secret", secret); },
         "helper secret is a link; left in place"},
        {"a file others may read",
         [&] {
             // The content has the form of a secret; the group's read permission is what the
             // report must name.
             std::ofstream(secret) << std::string(64, 'a') << "\n";
             fs::permissions(secret, fs::perms::owner_read | fs::perms::group_read);
         },
         "helper secret is readable by others"},
        {"a file without a secret",
         [&] {
             std::ofstream(secret) << "keep me\n";
             // Readable by the owner alone, so the permission check passes and the content is what
             // gets judged.
             fs::permissions(secret, fs::perms::owner_read);
         },
         "helper secret is malformed"},
        {"a folder", [&] { fs::create_directory(secret); }, "helper secret is not a regular file"},
    };
    for (const Case& c : cases) {
        c.place();
        const Status removed = uninstallCommand(control, {1ms, 10000ms});
        ASSERT_FALSE(removed) << c.label;
        const std::string report = removed.error().report();
        EXPECT_NE(report.find("remove helper secret " + secret.string()), std::string::npos) << report;
        EXPECT_NE(report.find(c.cause), std::string::npos) << c.label << ": " << report;
        // Tests the entry itself without following it, which for the first case means the link and
        // not its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(secret))) << c.label;
        // Frees the path for the next case. For the link this removes only the link, so the check
        // after the loop still shows whether the uninstall touched the target.
        fs::remove(secret);
    }
    EXPECT_TRUE(fs::exists(elsewhere / "secret"));
}

TEST_F(HelperSystemd, ReportsAFailedStartup) {
    // A service that fails at once (as when the port is taken).
    std::ofstream(dir.path() / "systemctl", std::ios::app)
        << "if [ \"$1\" = start ]; then echo failed > \"$FAKE_SYSTEMD/state\"; fi\n";
    // The lines appended above run after the case statement, so a start first writes "active" and
    // then overwrites it with "failed" before the first show reads the state.
    SystemdServiceControl control(dir.path() / "units", dir.path() / "marker", ::geteuid());
    const Status installed = installService(control, {1ms, 10000ms});
    ASSERT_FALSE(installed);
    // A failed unit is treated like a stopped one: the installation ends at once, without waiting
    // for the limit, and the report has no list of causes because no call to the service manager
    // failed.
    EXPECT_EQ(installed.error().report(), "Error: helper service stopped during startup");
}

}  // namespace
}  // namespace brisel::helper
