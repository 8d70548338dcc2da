#pragma once

// Where failures that no caller awaits end up: the write of an optimistic
// state change that the caller did not wait for, a task started and left to
// run. The global state installs a handler once the client is attached (it
// logs the failure and shows its text as a notifier); before that, and
// without an owner, the failure is only logged.

#include <QString>

#include <exception>
#include <functional>

namespace brisel {

class ErrorHook {
  public:
    // Gets the context (what was running) and the error's text.
    using Handler = std::function<void(const QString& context, const QString& message)>;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    bool hasHandler() const { return static_cast<bool>(handler_); }
    void report(const QString& context, const QString& message) const;

  private:
    Handler handler_;
};

// The text of a caught failure ("unknown error" for one that is not an
// exception).
QString failureText(const std::exception_ptr& error);

// Hands the failure to the installed hook, or logs it when none is installed.
void reportUnhandledError(const QString& context, const std::exception_ptr& error);

}  // namespace brisel
