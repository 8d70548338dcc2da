/*
 * Drives a systemd unit by writing its unit file and running systemctl as a child process. The
 * control object checks that systemd is up and hands out a manager bound to the unit folder; the
 * manager opens or creates the unit and returns a handle that keeps the unit file's path. No unit
 * state is cached: existence is read from the file and the running state from systemctl at each
 * query. Start and stop are queued without waiting, so their outcome shows in later queries.
 */
#include "helper/service_control_systemd.h"

#include "helper/installation.h"
#include "helper/platform.h"
#include "helper/program_files.h"

#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace brisel::helper {

namespace {

std::string unitName() { return std::string(kServiceName) + ".service"; }

ScmError osFailure(int errnum, ScmErrorKind kind = ScmErrorKind::other) {
    return ScmError{kind, Error::fromErrno(errnum)};
}

struct CommandOutput {
    // Stays -1 when a signal ended the command, so a killed systemctl counts as a failure too.
    int exitStatus = -1;
    std::string output;  // standard output and error together
};

// Runs systemctl with args and collects what it prints.
Result<CommandOutput> systemctl(const std::vector<std::string>& args) {
    std::vector<std::string> words{"systemctl"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change after this.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the dup2 copies on standard
    // output and error lose that flag and stay open.
    if (::pipe2(fds, O_CLOEXEC) < 0) return Error::fromErrno(errno);
    FileHandle readEnd(fds[0]);
    FileHandle writeEnd(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.native(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.native(), STDERR_FILENO);
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, hence the check of spawned
    // below.
    const int spawned = ::posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return Error::fromErrno(spawned);
    // The parent's write end has to close before reading; while it is open the pipe never reports
    // end of file and the loop below would hang.
    writeEnd.reset();
    CommandOutput result;
    char buffer[4096];
    for (;;) {
        Result<std::size_t> n = readSome(readEnd, buffer, sizeof buffer);
        if (!n || *n == 0) break;
        result.output.append(buffer, *n);
    }
    int status = 0;
    // The output is drained before waiting, so a child that prints more than the pipe holds cannot
    // block against this wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // queryState compares the output exactly, so "active\n" has to become "active".
    while (!result.output.empty() && (result.output.back() == '\n' || result.output.back() == ' '))
        result.output.pop_back();
    return result;
}

// Runs systemctl and turns a failure into an error naming the command.
ScmResult<std::string> runSystemctl(const std::vector<std::string>& args) {
    Result<CommandOutput> ran = systemctl(args);
    std::string command = "systemctl";
    for (const auto& a : args) command += " " + a;
    if (!ran) return ScmError{ScmErrorKind::other, ran.error().context(command)};
    // The command becomes the outer cause and its output the inner one. With no output the status
    // stands in: a silent exit with 1 gives "exit status 1" under "systemctl daemon-reload
    // failed".
    if (ran->exitStatus != 0) {
        std::string text =
            ran->output.empty() ? "exit status " + std::to_string(ran->exitStatus) : ran->output;
        return ScmError{ScmErrorKind::other, Error(text).context(command + " failed")};
    }
    return ran->output;
}

class SystemdService final : public ServiceHandle {
  public:
    explicit SystemdService(std::filesystem::path unitFile) : unitFile_(std::move(unitFile)) {}

    ScmResult<int> queryState() override {
        auto shown = runSystemctl({"show", "--property=ActiveState", "--value", unitName()});
        if (!shown.ok()) return shown.error();
        const std::string& state = shown.value();
        // A reloading unit is still serving, so it counts as running. A failed unit has no process
        // left and counts as stopped further down.
        if (state == "active" || state == "reloading") return static_cast<int>(ServiceState::running);
        if (state == "activating") return static_cast<int>(ServiceState::startPending);
        if (state == "deactivating") return static_cast<int>(ServiceState::stopPending);
        if (state == "inactive" || state == "failed") return static_cast<int>(ServiceState::stopped);
        // A state without a counterpart, such as "maintenance", gives 0, which lies outside the
        // codes 1 to 7.
        return 0;
    }

    ScmResult<Unit> start() override {
        // With --no-block systemctl returns once the job is queued, so success here does not mean
        // that the service is running yet.
        auto started = runSystemctl({"start", "--no-block", unitName()});
        if (!started.ok()) return started.error();
        return Unit{};
    }

    ScmResult<int> controlStop() override {
        // systemctl stop succeeds on an inactive unit, so serviceNotActive has to come from this
        // query. If the query itself fails, the stop is still tried.
        auto state = queryState();
        if (state.ok() && state.value() == static_cast<int>(ServiceState::stopped))
            return ScmError{ScmErrorKind::serviceNotActive, Error("the service is not active")};
        auto stopped = runSystemctl({"stop", "--no-block", unitName()});
        if (!stopped.ok()) return stopped.error();
        // The stop job may still be in progress, so the code returned can be stopPending or even
        // running.
        return queryState();
    }

    ScmResult<Unit> remove() override {
        // Disabling comes first because systemctl reads the unit's [Install] section to find the
        // boot links it must delete.
        auto disabled = runSystemctl({"disable", unitName()});
        if (!disabled.ok()) return disabled.error();
        std::error_code ec;
        // remove returns false without an error when the file is already gone; that case goes on
        // as a success.
        if (!std::filesystem::remove(unitFile_, ec) && ec) return osFailure(ec.value());
        // Makes systemd drop the deleted unit from its loaded configuration. The reset-failed
        // after it clears a remembered failure, and its result is ignored because there may be
        // none to clear.
        auto reloaded = runSystemctl({"daemon-reload"});
        if (!reloaded.ok()) return reloaded.error();
        (void)runSystemctl({"reset-failed", unitName()});
        return Unit{};
    }

  private:
    std::filesystem::path unitFile_;
};

class SystemdManager final : public ServiceManager {
  public:
    explicit SystemdManager(std::filesystem::path unitDir) : unitDir_(std::move(unitDir)) {}

    ScmResult<std::unique_ptr<ServiceHandle>> openService(unsigned rights) override {
        const auto unitFile = unitDir_ / unitName();
        std::error_code ec;
        if (!std::filesystem::exists(unitFile, ec))
            return ScmError{ScmErrorKind::serviceDoesNotExist, Error("the service does not exist")};
        // The mask is 0x10030. Stop with queryStatus (0x24) leaves 0x20 and needs a writable unit
        // folder; queryStatus alone (0x4) leaves 0 and skips that check.
        const bool changes = (rights & (access::remove | access::stop | access::start)) != 0;
        if (changes && ::access(unitDir_.c_str(), W_OK) != 0) return osFailure(errno);
        return std::unique_ptr<ServiceHandle>(std::make_unique<SystemdService>(unitFile));
    }

    ScmResult<std::unique_ptr<ServiceHandle>> createService(
        const std::filesystem::path& executable) override {
        const auto unitFile = unitDir_ / unitName();
        // The temporary file sits in the unit folder itself, so the rename stays within one file
        // system and systemd sees either no new unit or a whole one.
        const auto temporary = unitDir_ / (unitName() + ".tmp");
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << systemdUnitText(executable);
            // Flushing before the test brings out write errors, such as a full disk, that would
            // otherwise surface in the destructor, where they are lost.
            out.flush();
            if (!out) return osFailure(errno ? errno : EIO);
        }
        std::error_code ec;
        std::filesystem::rename(temporary, unitFile, ec);
        if (ec) {
            std::filesystem::remove(temporary, ec);
            return osFailure(ec.value());
        }
        // systemd has to load the new file before the unit is enabled; enable then creates the
        // boot link that WantedBy asks for.
        if (auto r = runSystemctl({"daemon-reload"}); !r.ok()) return r.error();
        if (auto r = runSystemctl({"enable", unitName()}); !r.ok()) return r.error();
        return std::unique_ptr<ServiceHandle>(std::make_unique<SystemdService>(unitFile));
    }

  private:
    std::filesystem::path unitDir_;
};

}  // namespace

// Two passes: the first decides whether quotes are needed, the second escapes. /opt/helper comes
// back unchanged, while /opt/my app/50% becomes "/opt/my app/50%%", quotes included. An empty path
// becomes a pair of quotes, so it still forms a word.
std::string systemdQuotedPath(const std::string& path) {
    bool plain = !path.empty();
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '"' || c == '\'' || c == '\\' ||
            c == '%' || c == '$' || c == ';')
            plain = false;
    }
    std::string out;
    for (char c : path) {
        switch (c) {
            case '%':
                out += "%%";
                break;  // unit specifiers
            case '$':
                out += "$$";
                break;  // variable expansion
            case '\\':
                out += plain ? "\\" : "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                out.push_back(c);
        }
    }
    return plain ? out : "\"" + out + "\"";
}

// Type=notify keeps the unit in its starting state until the main process sends READY=1, which
// reportRunning does; without it the start fails after TimeoutStartSec. KillMode=mixed sends
// SIGTERM to the main process alone, leaving it to stop its children, and SIGKILL later to
// whatever remains in the group.
std::string systemdUnitText(const std::filesystem::path& executable) {
    return "[Unit]\n"
           "Description=" +
           std::string(kServiceName) +
           "\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "NotifyAccess=main\n"
           "ExecStart=" +
           systemdQuotedPath(executable.string()) +
           "\n"
           "KillMode=mixed\n"
           "TimeoutStartSec=10\n"
           "LimitNOFILE=8192\n"
           "Restart=no\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

SystemdServiceControl::SystemdServiceControl()
    : SystemdServiceControl("/etc/systemd/system", "/run/systemd/system") {}

SystemdServiceControl::SystemdServiceControl(std::filesystem::path unitDir,
                                             std::filesystem::path systemdMarker, unsigned programOwner)
    : unitDir_(std::move(unitDir)), systemdMarker_(std::move(systemdMarker)), programOwner_(programOwner) {}

ScmResult<std::unique_ptr<ServiceManager>> SystemdServiceControl::openManager(unsigned rights) {
    std::error_code ec;
    // systemd creates this folder at boot, so its absence means another init system is in charge
    // and systemctl could not work.
    if (!std::filesystem::is_directory(systemdMarker_, ec))
        return ScmError{ScmErrorKind::other, Error("systemd is not running on this machine (" +
                                                   systemdMarker_.string() + " is missing)")};
    // Creation rights are tested here so that an installation without write access fails before
    // anything is changed. A plain connect (0x1) skips the test.
    if ((rights & access::managerCreateService) && ::access(unitDir_.c_str(), W_OK) != 0)
        return osFailure(errno);
    return std::unique_ptr<ServiceManager>(std::make_unique<SystemdManager>(unitDir_));
}

Result<std::filesystem::path> SystemdServiceControl::executablePath() { return currentExecutablePath(); }

Status SystemdServiceControl::prepareInstallation() {
    // The user is determined first; if that fails, no secret is written.
    Result<unsigned> user = installingUser([](const char* name) { return std::getenv(name); });
    if (!user) return user.takeError();
    return writeInstallationSecret(secretPathFromEnvironment(), *user);
}

Status SystemdServiceControl::removeInstallation() {
    return removeInstallationSecret(secretPathFromEnvironment());
}

Status SystemdServiceControl::checkProgramFiles(const std::filesystem::path& executable) {
    // The qualifier is needed: inside the class the bare name finds this member, which hides the
    // free function.
    return helper::checkProgramFiles(executable, programOwner_);
}

std::chrono::steady_clock::time_point SystemdServiceControl::now() {
    return std::chrono::steady_clock::now();
}

void SystemdServiceControl::sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace brisel::helper
