#pragma once

// Errors that remember where they were raised. C++ exceptions carry no stack
// trace, so the project's own error base records one when it is made: the
// initialisation error screen shows it, and any other error is shown with
// `kNoTraceCaptured`.

#include <exception>
#include <stdexcept>
#include <string>

namespace brisel {

// The calling thread's stack as text, one frame a line, innermost first,
// names demangled where the symbol is known. `skip` leaves out that many
// innermost frames (this function itself is never listed).
std::string captureStackTrace(int skip = 0);

class TracedError : public std::runtime_error {
  public:
    explicit TracedError(const std::string& message);
    explicit TracedError(const char* message) : TracedError(std::string(message)) {}

    const std::string& stackTrace() const { return trace_; }

  private:
    std::string trace_;
};

inline constexpr const char* kNoTraceCaptured = "No stack trace was captured for this error.";

// The error's text and its trace: what() of a standard exception, the
// recorded trace of a TracedError, else `kNoTraceCaptured`.
struct ErrorReport {
    std::string error;
    std::string stackTrace;
};
ErrorReport reportOf(const std::exception_ptr& error);

}  // namespace brisel
