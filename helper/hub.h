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

namespace brisel::helper {

struct HubOptions {
    unsigned short port = kDefaultPort;
    // Limit for reading one request, and for an idle connection.
    std::chrono::milliseconds readTimeout{30000};
    std::size_t bodyLimit = 64 * 1024;
    unsigned ioThreads = 0;        // 0: one per logical processor
    unsigned blockingThreads = 0;  // 0: one per logical processor, at least 4
};

Status runHub(ShutdownFlag& shutdown, StatusReporter& status, ManagedCore& core, const HubOptions& options);

}  // namespace brisel::helper
