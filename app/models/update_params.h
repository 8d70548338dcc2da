#pragma once

// The settings a running core takes without a new configuration, sent with
// updateConfig.

#include "app/enum/enum.h"
#include "app/models/core_options.h"
#include "app/models/record.h"

#include <cstdint>
#include <string>

namespace brisel {

class UpdateParams {
  public:
    Tun tun;
    std::int64_t mixedPort = 0;
    bool allowLan = false;
    FindProcessMode findProcessMode = FindProcessMode::always;
    Mode mode = Mode::rule;
    LogLevel logLevel = LogLevel::info;
    bool ipv6 = false;
    bool tcpConcurrent = false;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    bool unifiedDelay = false;
    bool geoAutoUpdate = false;
    std::int64_t geoUpdateInterval = 0;
    // The external controller's secret while it is open, else empty.
    std::string secret;

    // All thirteen keys, in the order of the fields.
    BRISEL_RECORD(UpdateParams, (tun), (mixedPort, "mixed-port"), (allowLan, "allow-lan"),
                  (findProcessMode, "find-process-mode"), (mode), (logLevel, "log-level"), (ipv6),
                  (tcpConcurrent, "tcp-concurrent"), (externalController, "external-controller"),
                  (unifiedDelay, "unified-delay"), (geoAutoUpdate, "geo-auto-update"),
                  (geoUpdateInterval, "geo-update-interval"), (secret))
    Json toJson() const { return writeRecord(*this); }

    // A copy whose TUN block is `edit(current block)`; the rest is kept.
    template <class Edit>
    UpdateParams withTun(Edit&& edit) const {
        UpdateParams copy = *this;
        copy.tun = edit(tun);
        return copy;
    }
};

}  // namespace brisel
