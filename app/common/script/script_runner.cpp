/*
 * Runs an overwrite script in a child process and holds it to a time and a memory limit. The
 * request goes out over a socket pair, and the runner answers on the same socket with one marker
 * byte and then a JSON reply. A single poll loop sends, receives, watches the child's memory and
 * moves the deadline as the run passes from one phase to the next. When the stream ends, the exit
 * status is judged first and the reply is read only after a normal exit. The limits and the
 * program path come from shared settings, which the accessors at the end read and change.
 */
#include "app/common/script/script_runner.h"

#include "app/common/app_path.h"
#include "app/common/bounded_json.h"
#include "app/common/script/script_wire.h"
#include "app/common/service_slot.h"

#include <sys/socket.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

// POSIX leaves it to the program to declare this variable; it hands the client's environment on to
// the runner.
extern char** environ;

namespace brisel {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

ScriptRunSettings& settings(const char* accessor) {
    return ServiceSlot<ScriptRunSettings>::require(accessor);
}

// The runner loads its libraries and builds its engine before the script's
// own time starts; a loaded machine (or a sanitizer build) makes that slow.
constexpr auto kStartLimit = 20s;
// After its own watchdog interrupted the engine, the runner still reports the
// time-out itself; only a script that defeats the interrupt meets the kill.
constexpr auto kReportGrace = 250ms;
// Once the script has finished, the reply may take this long to arrive.
constexpr auto kReplyLimit = 30s;
// How often the runner's memory is looked at.
constexpr auto kPollInterval = 10ms;

// Uses a larger unit only when it divides the amount exactly, so the message never rounds:
// 1073741824 gives "1 GiB", 1610612736 gives "1536 MiB" and 1000000 stays "1000000 bytes".
std::string unitText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    if (bytes >= kGiB && bytes % kGiB == 0) {
        return std::to_string(bytes / kGiB) + " GiB";
    }
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

// Sole owner of a descriptor, with -1 for none. Copying is deleted because a second owner would
// close the number again, perhaps after it was given to another file.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

// The runner process: killed and reaped on every way out, so no run leaves a
// process or a zombie behind.
class RunnerProcess {
  public:
    explicit RunnerProcess(pid_t pid) : pid_(pid) {}
    RunnerProcess(const RunnerProcess&) = delete;
    RunnerProcess& operator=(const RunnerProcess&) = delete;
    ~RunnerProcess() {
        if (!reaped_) {
            kill();
        }
    }

    pid_t pid() const { return pid_; }

    // Kills the process and waits for it.
    void kill() {
        // After reaping, the system may give the same pid to another process, so no signal may be
        // sent to it any more.
        if (reaped_) {
            return;
        }
        ::kill(pid_, SIGKILL);
        waitBlocking();
    }

    // The exit status once the process ended within `limit`; kills it otherwise.
    std::optional<int> waitFor(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        // Checks without blocking and sleeps 2 ms between checks, so the deadline can be kept. A
        // status already collected is returned at once.
        while (!reaped_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                reaped_ = true;
                status_ = status;
                break;
            }
            // The child cannot be waited for, for instance because it was reaped elsewhere. It
            // counts as gone and its status stays empty, which describeStatus() words as "unknown
            // status".
            if (done < 0 && errno != EINTR) {
                reaped_ = true;
                break;
            }
            if (Clock::now() >= deadline) {
                kill();
                return std::nullopt;
            }
            ::poll(nullptr, 0, 2);
        }
        return status_;
    }

    // The resident memory of the process in bytes; 0 when it cannot be read.
    std::uint64_t residentBytes() const {
        // The first two fields of statm are the total and the resident size, both in pages: 25600
        // resident pages of 4096 bytes are 100 MiB. The pid still belongs to the runner here, as
        // it stays reserved until the process is reaped.
        std::ifstream statm("/proc/" + std::to_string(pid_) + "/statm");
        std::uint64_t size = 0;
        std::uint64_t resident = 0;
        if (!(statm >> size >> resident)) {
            return 0;
        }
        return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }

  private:
    void waitBlocking() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = status;
    }

    pid_t pid_;
    bool reaped_ = false;
    std::optional<int> status_;
};

std::string describeStatus(std::optional<int> status) {
    if (!status) {
        return "unknown status";
    }
    if (WIFEXITED(*status)) {
        return "exit status " + std::to_string(WEXITSTATUS(*status));
    }
    if (WIFSIGNALED(*status)) {
        // The abbreviation comes without its prefix, so signal 9 reads "signal 9 (SIGKILL)"; an
        // unknown number gives null and is shown alone.
        const char* name = ::sigabbrev_np(WTERMSIG(*status));
        return "signal " + std::to_string(WTERMSIG(*status)) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    }
    return "status " + std::to_string(*status);
}

[[noreturn]] void failToStart(const std::string& program, int error) {
    throw ScriptError("The overwrite script runner cannot be started (" + program +
                      "): " + std::strerror(error));
}

// Starts the runner with the memory limit as its argument and returns its pid, which the caller
// must reap. The caller keeps its own copy of runnerSide and has to close it.
pid_t spawnRunner(const std::string& program, int runnerSide, std::uint64_t memoryLimit) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        failToStart(program, errno);
    }
    posix_spawnattr_init(&attributes);
    // The socket becomes descriptor 3; stdin is empty, stdout joins stderr,
    // and nothing else of the client reaches the runner.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    // The socket pair is close-on-exec, but the duplicate at 3 is not, so it survives the exec.
    // This has to come before the closing of everything from 4 up, which would take the original
    // away.
    posix_spawn_file_actions_adddup2(&actions, runnerSide, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    sigset_t none;
    sigemptyset(&none);
    // A child inherits the signal mask of the thread that starts it, and ignored signals stay
    // ignored across an exec. Clearing the mask and restoring SIGPIPE makes the runner independent
    // of the client's signal setup.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string limitText = std::to_string(memoryLimit);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>(script_wire::kMemoryLimitArgument), limitText.data(),
                               nullptr};
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so the result is passed on and not errno.
    if (result != 0) {
        failToStart(program, result);
    }
    return pid;
}

// The run moves only forward: the marker byte ends starting, and the first byte after it ends
// running. Each phase has its own deadline.
enum class Phase { starting, running, replying };

// Reads a reply that holds either an object under "result" or a text under "error". A time-out is
// worded anew from the limit, and only counts when an error text is there as well.
Json interpretReply(const std::string& reply, std::chrono::milliseconds limit) {
    Json document = parseBoundedJsonOrDiscarded<Json>(reply.begin(), reply.end());
    if (!document.is_object()) {
        throw ScriptError("The overwrite script runner sent a reply that cannot be read");
    }
    if (auto result = document.find("result"); result != document.end() && result->is_object()) {
        return std::move(*result);
    }
    auto error = document.find("error");
    if (error == document.end() || !error->is_string()) {
        throw ScriptError("The overwrite script runner sent a reply that cannot be read");
    }
    const auto timedOut = document.find("timedOut");
    if (timedOut != document.end() && timedOut->is_boolean() && timedOut->get<bool>()) {
        throw ScriptError(scriptTimeoutMessage(limit), true);
    }
    throw ScriptError(error->get<std::string>());
}

Json runInRunner(const std::string& request, std::chrono::milliseconds limit, std::uint64_t memoryLimit) {
    const std::string program = scriptRunnerProgram();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        failToStart(program, errno);
    }
    Descriptor socket(pair[0]);
    Descriptor runnerSide(pair[1]);
    // Declared after the two descriptors, so on an exception the process is killed and reaped
    // before the socket closes.
    RunnerProcess runner(spawnRunner(program, runnerSide.get(), memoryLimit));
    // While this process held the runner's end open, the runner's exit would not show as the end
    // of the stream.
    runnerSide.reset();
    ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);

    const auto stopForMemory = [&] {
        runner.kill();
        throw ScriptError(scriptMemoryMessage(memoryLimit), ScriptError::Limit::memory);
    };

    std::size_t written = 0;
    bool sending = true;
    Phase phase = Phase::starting;
    auto deadline = Clock::now() + kStartLimit;
    std::string reply;
    // A reply larger than the memory the script may use cannot come from a
    // run that kept to it.
    const std::uint64_t replyCap = memoryLimit;
    char buffer[64 * 1024];
    for (;;) {
        const auto now = Clock::now();
        // Checked on each turn, also when data keeps arriving, so a runner that trickles bytes
        // cannot stretch its phase.
        if (now >= deadline) {
            runner.kill();
            if (phase == Phase::starting) {
                throw ScriptError(
                    "The overwrite script runner did not start within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kStartLimit).count()) +
                    " s and was stopped");
            }
            throw ScriptError(scriptTimeoutMessage(limit), true);
        }
        if (runner.residentBytes() > memoryLimit) {
            stopForMemory();
        }
        const auto wait = std::min<Clock::duration>(kPollInterval, deadline - now);
        // Room to write is asked for only while something is left to send; otherwise an idle,
        // writable socket would wake the poll at once and the loop would spin.
        pollfd entry{socket.get(), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        // Rounded up, because a remainder of 0.3 ms cut down to 0 would make the poll return
        // without waiting. With 3.2 ms left it waits 4 ms, with a second left 10 ms.
        const int timeoutMs =
            std::max<int>(1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            runner.kill();
            throw ScriptError(std::string("The overwrite script runner cannot be waited for: ") +
                              std::strerror(errno));
        }
        if (ready <= 0) {
            continue;
        }
        // The request may go in parts: if the socket takes 200000 of 300000 bytes, a later turn
        // sends the other 100000. Sending and receiving share the loop, so neither side blocks for
        // good on a full buffer. MSG_NOSIGNAL turns a vanished runner into an error instead of a
        // SIGPIPE in the client.
        if (sending && (entry.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t sent = ::send(socket.get(), request.data() + written, request.size() - written,
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                written += static_cast<std::size_t>(sent);
            }
            if ((sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                written == request.size()) {
                // Either everything went, or the runner is gone and its end
                // of the stream will tell why.
                ::shutdown(socket.get(), SHUT_WR);
                sending = false;
            }
        }
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            break;
        }
        // The runner closed its end, which is how a complete reply finishes as well; the exit
        // status below tells the cases apart.
        if (received == 0) {
            break;
        }
        std::string_view chunk(buffer, static_cast<std::size_t>(received));
        if (phase == Phase::starting) {
            // A first byte other than the marker leaves the phase at starting, so the run is
            // reported as stopped unexpectedly even if the runner exits with 0.
            if (chunk.front() != script_wire::kStartedMarker) {
                break;
            }
            phase = Phase::running;
            // The script's time counts from the marker and not from the spawn: a limit of 5 s puts
            // the deadline 5.25 s from here. Reply bytes that came in the same read are handled
            // just below.
            deadline = Clock::now() + limit + kReportGrace;
            chunk.remove_prefix(1);
        }
        if (!chunk.empty()) {
            if (phase == Phase::running) {
                phase = Phase::replying;
                // With a limit of 5 s the reply gets 30 s, with a limit of 60 s it gets 60 s. The
                // deadline is set once, at the first reply byte.
                deadline = Clock::now() + std::max<Clock::duration>(limit, kReplyLimit);
            }
            if (reply.size() + chunk.size() > replyCap) {
                stopForMemory();
            }
            reply.append(chunk);
        }
    }

    // The stream has ended, so the exit should follow soon; a runner that lingers past 2 s is
    // killed and has no status to show.
    const std::optional<int> status = runner.waitFor(2s);
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == script_wire::kExitOutOfMemory) {
        throw ScriptError(scriptMemoryMessage(memoryLimit), ScriptError::Limit::memory);
    }
    // An exit status of 0 is not enough: without a byte after the marker there is no reply to
    // interpret.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || phase != Phase::replying) {
        throw ScriptError("The overwrite script runner stopped unexpectedly (" + describeStatus(status) +
                          ")");
    }
    return interpretReply(reply, limit);
}

}  // namespace

// Hands out a copy made under the lock, so a later setProgram() cannot change the text while a
// caller uses it.
std::optional<std::string> ScriptRunSettings::program() const {
    std::lock_guard lock(mutex_);
    return program_;
}

void ScriptRunSettings::setProgram(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    program_ = std::move(path);
}

std::chrono::milliseconds scriptTimeLimit() {
    return std::chrono::milliseconds(settings("scriptTimeLimit()").timeLimitMs.load());
}

void setScriptTimeLimit(std::chrono::milliseconds limit) {
    settings("setScriptTimeLimit()").timeLimitMs.store(limit.count());
}

std::uint64_t scriptMemoryLimit() { return settings("scriptMemoryLimit()").memoryLimit.load(); }

void setScriptMemoryLimit(std::uint64_t bytes) {
    settings("setScriptMemoryLimit()").memoryLimit.store(bytes);
}

// Whole seconds are shown as such: 5000 ms reads "5 s" and 1500 ms reads "1500 ms".
std::string scriptTimeoutMessage(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    const std::string amount = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return "The overwrite script did not finish within " + amount + " and was stopped";
}

std::string scriptMemoryMessage(std::uint64_t bytes) {
    return "The overwrite script needed more than " + unitText(bytes) + " of memory and was stopped";
}

// A path set through setScriptRunnerProgram() wins over the environment variable, and that over
// the program in the data folder. An empty variable counts as unset.
std::string scriptRunnerProgram() {
    if (auto program = settings("scriptRunnerProgram()").program()) {
        return *program;
    }
    if (const char* fromEnvironment = std::getenv("BRISEL_SCRIPT_RUNNER");
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    return (appPath().dataDirPath() + QStringLiteral("/BriselScriptRunner") + AppPath::executableExtension())
        .toStdString();
}

void setScriptRunnerProgram(std::string path) {
    // An empty path removes the override, so the lookup falls back to the environment and then the
    // data folder.
    settings("setScriptRunnerProgram()")
        .setProgram(path.empty() ? std::nullopt : std::optional<std::string>(std::move(path)));
}

Json runOverwriteScript(const std::string& script, Json config, std::chrono::milliseconds limit) {
    // The same checks as in evaluateOverwriteScript(), made here so that a bad configuration fails
    // before a process is started.
    if (!config.is_object()) {
        throw ScriptError("TypeError: the configuration given to the script is not an object");
    }
    auto providers = config.find("proxy-providers");
    if (providers == config.end() || providers->is_null()) {
        config["proxy-providers"] = Json::object();
    }
    std::string configJson;
    try {
        configJson = config.dump();
    } catch (const std::exception& error) {
        throw ScriptError(std::string("the configuration cannot be given to the script: ") + error.what());
    }
    // A negative limit is sent as 0, since the cast alone would turn -1 into 18446744073709551615
    // ms.
    const auto ms = static_cast<std::uint64_t>(std::max<std::int64_t>(limit.count(), 0));
    return runInRunner(script_wire::encodeRequest(ms, script, configJson), limit, scriptMemoryLimit());
}

QFuture<Json> handleEvaluate(std::string script, Json config) {
    // The time limit is read now, at the call, while the memory limit is read when the task runs.
    return handleEvaluate(std::move(script), std::move(config), scriptTimeLimit());
}

QFuture<Json> handleEvaluate(std::string script, Json config, std::chrono::milliseconds limit) {
    // runOverwriteScript() blocks until the runner is gone, so it is handed to runTask. The
    // arguments travel by value and do not depend on the caller's variables.
    return runTask(
        [](std::string text, Json value, std::chrono::milliseconds ms) {
            return runOverwriteScript(text, std::move(value), ms);
        },
        std::move(script), std::move(config), limit);
}

}  // namespace brisel
