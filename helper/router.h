#pragma once

// Selects the endpoint for a request and turns refusals into replies.

#include "helper/wire.h"

#include <functional>
#include <optional>
#include <string>

namespace brisel::helper {

class ManagedCore;

struct Request {
    std::string method;               // as sent, e.g. "GET"
    std::string target;               // path and query
    std::optional<std::string> host;  // the first Host header
    unsigned hostCount = 0;           // how many Host headers came
    std::optional<std::string> contentType;
    std::optional<std::string> secret;  // the first secret header
    unsigned secretCount = 0;
    bool hasOrigin = false;
    std::string body;
    bool bodyReadable = true;  // false when the body could not be read whole
};

// What to answer: a reply at once, or a task. A quick task (a ping: a few
// system calls, no lock but the ring's) runs where the request was read;
// every other task runs on the blocking pool.
struct Route {
    std::optional<Reply> immediate;
    std::function<Reply()> task;
    // The reply when the task ends without producing one; gets the
    // description of the failure.
    std::function<Reply(const std::string&)> taskFailed;
    bool quick = false;
};

class Router {
  public:
    // expectedHost: the only Host a request may name, "127.0.0.1:<port>".
    // secret: the installation's secret, which /start, /stop and /logs
    // require; without one they refuse everybody.
    Router(ManagedCore& core, std::string expectedHost, std::optional<std::string> secret = std::nullopt);

    Route route(const Request& request) const;

  private:
    ManagedCore& core_;
    std::string expectedHost_;
    std::optional<std::string> secret_;
};

// True when the media type of a Content-Type value is application/json.
bool isJsonContentType(std::string_view value);

}  // namespace brisel::helper
