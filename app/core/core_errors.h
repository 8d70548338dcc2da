#pragma once

// The plain error kinds of core control: a state error (an operation that the
// current state does not allow, or a state reported by the other side) and a
// time-out error. Both carry their text as `what()`.

#include <QString>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

namespace brisel {

class CoreStateError : public std::runtime_error {
  public:
    explicit CoreStateError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit CoreStateError(const std::string& message) : std::runtime_error(message) {}
};

class CoreTimeoutError : public std::runtime_error {
  public:
    CoreTimeoutError(const QString& message, std::chrono::milliseconds duration)
        : std::runtime_error(message.toStdString()), duration_(duration) {}
    std::chrono::milliseconds duration() const { return duration_; }

  private:
    std::chrono::milliseconds duration_;
};

// The text of any error object: `what()` of a standard exception, otherwise a
// generic description.
QString errorText(const std::exception_ptr& error);

}  // namespace brisel
