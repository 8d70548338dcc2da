#pragma once

// The loopback HTTP API: listens on 127.0.0.1, serves until the shutdown
// flag is set, drains, then ends the managed core.

#include "helper/error.h"
#include "helper/managed_core.h"
#include "helper/service_status.h"
#include "helper/shutdown_flag.h"
#include "helper/wire.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace brisel::helper {

struct HubOptions {
    unsigned short port = kDefaultPort;
    // Limit for reading one request, and for an idle connection.
    std::chrono::milliseconds readTimeout{30000};
    std::size_t bodyLimit = 64 * 1024;
    unsigned ioThreads = 0;        // 0: one per logical processor
    unsigned blockingThreads = 0;  // 0: one per logical processor, at least 4
    // The installation's secret, which /start, /stop and /logs require.
    std::optional<std::string> secret;
    // Connections served at once; lowered to fit the descriptor limit. A
    // connection beyond it takes the place of the longest-waiting idle one.
    std::size_t maxConnections = 1024;
    // Above this many connections, a connection waiting for a request is
    // closed after busyIdleTimeout instead of readTimeout.
    std::size_t busyConnections = 64;
    std::chrono::milliseconds busyIdleTimeout{1000};
};

Status runHub(ShutdownFlag& shutdown, StatusReporter& status, ManagedCore& core, const HubOptions& options);

}  // namespace brisel::helper
