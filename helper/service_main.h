#pragma once

#include "helper/hub.h"
#include "helper/managed_core.h"

#include <optional>
#include <string>

namespace brisel::helper {

// The expected SHA-256 of the core shipped with this build; each program
// defines it (generated at build time from the core file).
extern const char kExpectedCoreDigest[];

struct ServiceSettings {
    HubOptions hub;
    CoreOptions core;
    // The installation's secret file; the service reads it when it starts.
    std::filesystem::path secretFile;
};

// Settings from the environment: BRISEL_HELPER_PORT (the listening port; 0
// picks a free one), BRISEL_HELPER_PROGRAM_DIR (the folder holding the
// core), BRISEL_HELPER_READ_TIMEOUT_MS, BRISEL_HELPER_MAX_CONNECTIONS and
// BRISEL_HELPER_SECRET_FILE. Unset variables keep the defaults; an invalid
// value is an error.
Result<ServiceSettings> settingsFromEnvironment(std::string expectedDigest);

// Runs the service in the foreground until SIGTERM or SIGINT: reads the
// installation (without a usable one, /start, /stop and /logs refuse every
// caller, and standard error and the log ring say why), reports its states to systemd, serves
// the hub, stops the core. Returns the exit
// status: 0 after an orderly stop, 1 when the hub failed.
int runServiceForeground(const ServiceSettings& settings);

}  // namespace brisel::helper
