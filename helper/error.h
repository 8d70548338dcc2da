#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace brisel::helper {

// A failure carrying a chain of messages: the outermost one names the step
// that failed, each one below it adds the reason.
class Error {
  public:
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    // An operating-system failure: its text followed by " (os error N)".
    static Error fromErrno(int errnum);

    // Wraps this error under a new outermost message.
    Error context(std::string outer) &&;
    Error context(std::string outer) const&;

    // The outermost message, which is what replies and log lines show.
    const std::string& message() const { return chain_.front(); }
    // Outermost first.
    const std::vector<std::string>& chain() const { return chain_; }

    // The printed form of a failed command: "Error: " and the outermost
    // message, then the causes under "Caused by:".
    std::string report() const;

  private:
    std::vector<std::string> chain_;
};

// The text of an errno value followed by " (os error N)".
std::string osErrorText(int errnum);

// A value or an Error.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& value() const& { return std::get<0>(state_); }
    T* operator->() { return &value(); }
    T& operator*() & { return value(); }
    const Error& error() const { return std::get<1>(state_); }
    Error&& takeError() { return std::get<1>(std::move(state_)); }

  private:
    std::variant<T, Error> state_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

}  // namespace brisel::helper
