#pragma once

// The envelope records of the core pipe protocol and the failure of a core
// call.

#include "app/core/core_method.h"
#include "app/models/record_support.h"

#include <exception>
#include <optional>
#include <string>

namespace brisel {

// A request (client to core) or a callback (core to client).
struct CoreMethodCall {
    std::optional<std::string> id;
    CoreMethod method = CoreMethod::message;
    std::optional<Json> arguments;

    // "id" (only when present), "method", "arguments" (null when absent).
    Json toJson() const;
    // Fails on an "id" that is not a text, a "method" outside the catalogue.
    static CoreMethodCall fromJson(const Json& json);
    // The same, taking "arguments" out of `json` instead of copying them.
    static CoreMethodCall fromJson(Json&& json);
};

struct CoreMethodError {
    std::string code;
    std::string message;
    std::optional<Json> details;

    Json toJson() const;
    // Fails when "code" or "message" is not a text.
    static CoreMethodError fromJson(const Json& json);
};

// A reply (core to client).
struct CoreMethodResponse {
    std::optional<std::string> id;
    std::optional<Json> result;  // absent for a missing or null "result"
    std::optional<CoreMethodError> error;

    Json toJson() const;
    // "error" counts only when it is an object; any other value is no error.
    static CoreMethodResponse fromJson(const Json& json);
    // The same, taking "result" out of `json` instead of copying it.
    static CoreMethodResponse fromJson(Json&& json);
};

// The failure of a core call.
class CoreMethodException : public std::exception {
  public:
    CoreMethodException(std::string code, std::string message, std::optional<Json> details = std::nullopt);

    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::optional<Json>& details() const { return details_; }
    // The core is not there: a lost or failed transport, or a closed client.
    bool isCoreUnavailable() const { return code_ == "transport_disconnected" || code_ == "transport_error"; }

    // "CoreMethodException(<code>, <message>, <details or null>)".
    const std::string& toString() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string code_;
    std::string message_;
    std::optional<Json> details_;
    std::string text_;
};

}  // namespace brisel
