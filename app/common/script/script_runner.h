#pragma once

// Runs a profile's overwrite script: the script defines `main(config)`, which
// gets the profile's configuration as an object and returns the changed one.
//
// Each run happens in a child process of our own, the script runner program
// (`BriselScriptRunner` in the program's data/ folder), with a fresh
// JavaScript engine that exposes nothing of the host. The child's memory is
// capped and it is killed at its deadline, so no script (an endless loop, a
// loop that keeps catching its own stack overflow, a huge allocation) can
// hold or exhaust the client; such a run fails with a text that says so.

#include "app/common/tasks/task.h"

#include <QFuture>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace brisel {

// The failure of a script run: the script's own exception text, a type error
// for a result that is not an object, or the text of the limit it broke.
class ScriptError : public TaskError {
  public:
    enum class Limit { none, time, memory };

    ScriptError(std::string message, bool timedOut = false)
        : TaskError(std::move(message)), limit_(timedOut ? Limit::time : Limit::none) {}
    ScriptError(std::string message, Limit limit) : TaskError(std::move(message)), limit_(limit) {}

    bool timedOut() const { return limit_ == Limit::time; }
    bool outOfMemory() const { return limit_ == Limit::memory; }

    void raise() const override { throw *this; }
    ScriptError* clone() const override { return new ScriptError(*this); }

  private:
    Limit limit_;
};

// The limits of a run and the runner program, as changed for this run of the
// client (tests change them). One per run, installed by CommonServices; the
// functions below read and change the installed one.
class ScriptRunSettings {
  public:
    std::atomic<std::int64_t> timeLimitMs{10'000};
    std::atomic<std::uint64_t> memoryLimit{std::uint64_t{1} << 30};

    std::optional<std::string> program() const;
    void setProgram(std::optional<std::string> path);

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> program_;
};

// The time a run may take before it is stopped: 10 s unless changed.
std::chrono::milliseconds scriptTimeLimit();
void setScriptTimeLimit(std::chrono::milliseconds limit);

// The memory a run may use (resident memory of the runner process): 1 GiB
// unless changed.
std::uint64_t scriptMemoryLimit();
void setScriptMemoryLimit(std::uint64_t bytes);

// The texts of a run stopped at a limit.
std::string scriptTimeoutMessage(std::chrono::milliseconds limit);
std::string scriptMemoryMessage(std::uint64_t bytes);

// The script runner program. Unless set, the environment variable
// BRISEL_SCRIPT_RUNNER names it (tests and local runs), else it is
// data/BriselScriptRunner in the program folder.
std::string scriptRunnerProgram();
void setScriptRunnerProgram(std::string path);

// Runs `script` over `config` in a runner process and returns the changed
// configuration; the calling thread waits for it. A configuration without
// "proxy-providers" (or with null there) gets an empty object under that key
// first. Throws ScriptError.
nlohmann::ordered_json runOverwriteScript(const std::string& script, nlohmann::ordered_json config,
                                          std::chrono::milliseconds limit = scriptTimeLimit());

// The same run waited for on a worker thread, so a slow script never holds
// the user interface; the future fails with a ScriptError.
QFuture<nlohmann::ordered_json> handleEvaluate(std::string script, nlohmann::ordered_json config);
QFuture<nlohmann::ordered_json> handleEvaluate(std::string script, nlohmann::ordered_json config,
                                               std::chrono::milliseconds limit);

}  // namespace brisel
