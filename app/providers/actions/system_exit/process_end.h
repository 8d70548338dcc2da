#pragma once

// Ending the client's process: the event loop is told to exit, and a hard
// exit follows when the loop does not return within 2 s (or the teardown
// after it does not finish within 10 s more), so the process always ends.

namespace brisel {

// Asks the application's event loop to exit with `code` and arms the hard
// exit (std::_Exit with `code`); without an application object it exits at
// once. Returns to its caller, whose code runs on until the loop returns.
void endProcess(int code = 0);

}  // namespace brisel
