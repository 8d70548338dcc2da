#pragma once

// Ending the client's process: the event loop is told to exit, and a hard
// exit follows when the loop does not return in time (or the teardown after
// it never finishes), so the process always ends.

#include <chrono>

namespace brisel {

struct ProcessEndOptions {
    // How long the event loop may take to return before the hard exit.
    std::chrono::milliseconds loopGrace{std::chrono::seconds(2)};
    // How long the teardown after the loop's return may take.
    std::chrono::milliseconds teardownLimit{std::chrono::seconds(10)};
};

// Asks the application's event loop to exit with `code` and arms the hard
// exit (std::_Exit with `code`); without an application object it exits at
// once. Returns to its caller, whose code runs on until the loop returns.
void endProcess(int code = 0, ProcessEndOptions options = {});

}  // namespace brisel
