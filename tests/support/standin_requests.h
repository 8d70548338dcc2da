#pragma once

// Waiting on what a loopback stand-in server has read.

#include "net_standin/http_server.h"
#include "tests/support/test_util.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace brisel::test {

// Runs the event loop until `predicate` holds for the requests the server
// has read from the `first` on (in arrival order), or `timeout` passes;
// answers the last check.
inline bool waitForRequests(const net_standin::HttpServer& server,
                            const std::function<bool(const std::vector<net_standin::Request>&)>& predicate,
                            std::size_t first = 0,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waitFor(
        [&] {
            std::vector<net_standin::Request> seen = server.requests();
            seen.erase(seen.begin(),
                       seen.begin() + static_cast<std::ptrdiff_t>(std::min(first, seen.size())));
            return predicate(seen);
        },
        timeout);
}

}  // namespace brisel::test
