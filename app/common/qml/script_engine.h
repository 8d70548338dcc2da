#pragma once

// The JavaScript side of an overwrite-script run, inside the calling process:
// a fresh engine with nothing of the host exposed (no console, no Qt objects,
// no timers) and a watchdog thread that interrupts the run at its time limit.
// Only the script runner program (script_runner/) calls it: the client runs
// scripts through `runOverwriteScript`, which puts this in a child process
// with a memory limit and a hard deadline.

#include "app/common/script/script_runner.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace brisel {

// Runs `script` over `config` in the calling thread and returns the changed
// configuration. A configuration without "proxy-providers" (or with null
// there) gets an empty object under that key first. Throws ScriptError.
nlohmann::ordered_json evaluateOverwriteScript(const std::string& script, nlohmann::ordered_json config,
                                               std::chrono::milliseconds limit);

}  // namespace brisel
