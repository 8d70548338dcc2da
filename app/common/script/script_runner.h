#pragma once

// Runs a profile's overwrite script: the script defines `main(config)`, which
// gets the profile's configuration as an object and returns the changed one.
//
// Each run gets a fresh JavaScript engine with nothing of the host exposed
// (no console, no Qt objects, no timers), so nothing survives from one run to
// the next. A watchdog interrupts a run that exceeds its time limit; the run
// then fails with a text that says so, instead of holding the client.

#include "app/common/tasks/task.h"

#include <QFuture>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace brisel {

// The failure of a script run: the script's own exception text, a type error
// for a result that is not an object, or the watchdog's text.
class ScriptError : public TaskError {
  public:
    ScriptError(std::string message, bool timedOut = false)
        : TaskError(std::move(message)), timedOut_(timedOut) {}

    bool timedOut() const { return timedOut_; }

    void raise() const override { throw *this; }
    ScriptError* clone() const override { return new ScriptError(*this); }

  private:
    bool timedOut_;
};

// The time a run may take before the watchdog stops it: 10 s unless changed.
std::chrono::milliseconds scriptTimeLimit();
void setScriptTimeLimit(std::chrono::milliseconds limit);

// The text of the watchdog's failure for a limit.
std::string scriptTimeoutMessage(std::chrono::milliseconds limit);

// Runs `script` over `config` in the calling thread and returns the changed
// configuration. A configuration without "proxy-providers" (or with null
// there) gets an empty object under that key first. Throws ScriptError.
nlohmann::ordered_json runOverwriteScript(const std::string& script, nlohmann::ordered_json config,
                                          std::chrono::milliseconds limit = scriptTimeLimit());

// The same run on a worker thread, so a slow script never holds the user
// interface; the future fails with a ScriptError.
QFuture<nlohmann::ordered_json> handleEvaluate(std::string script, nlohmann::ordered_json config);
QFuture<nlohmann::ordered_json> handleEvaluate(std::string script, nlohmann::ordered_json config,
                                               std::chrono::milliseconds limit);

}  // namespace brisel
