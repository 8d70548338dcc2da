#pragma once

// Selects the endpoint for a request and turns refusals into replies.

#include "helper/wire.h"

#include <functional>
#include <optional>
#include <string>

namespace brisel::helper {

class ManagedCore;

struct Request {
    std::string method;  // as sent, e.g. "GET"
    std::string target;  // path and query
    std::optional<std::string> host;
    std::optional<std::string> contentType;
    bool hasOrigin = false;
    std::string body;
    bool bodyReadable = true;  // false when the body could not be read whole
};

// What to answer: a reply at once, or a task for the blocking pool.
struct Route {
    std::optional<Reply> immediate;
    std::function<Reply()> task;
    // The reply when the task ends without producing one; gets the
    // description of the failure.
    std::function<Reply(const std::string&)> taskFailed;
};

class Router {
  public:
    // expectedHost: the only Host a request may name, "127.0.0.1:<port>".
    Router(ManagedCore& core, std::string expectedHost);

    Route route(const Request& request) const;

  private:
    ManagedCore& core_;
    std::string expectedHost_;
};

// True when the media type of a Content-Type value is application/json.
bool isJsonContentType(std::string_view value);

}  // namespace brisel::helper
