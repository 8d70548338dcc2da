#pragma once

// The settings a running core takes without a new configuration, sent with
// updateConfig.

#include "app/enum/enum.h"
#include "app/models/core_options.h"
#include "app/models/record_helpers.h"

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

    // All twelve keys, in the order of the fields.
    Json toJson() const;

    UpdateParams copyWith(Given<Tun> tun = {}, Given<std::int64_t> mixedPort = {}, Given<bool> allowLan = {},
                          Given<FindProcessMode> findProcessMode = {}, Given<Mode> mode = {},
                          Given<LogLevel> logLevel = {}, Given<bool> ipv6 = {},
                          Given<bool> tcpConcurrent = {},
                          Given<ExternalControllerStatus> externalController = {},
                          Given<bool> unifiedDelay = {}, Given<bool> geoAutoUpdate = {},
                          Given<std::int64_t> geoUpdateInterval = {}) const;
    // A copy whose TUN block is `edit(current block)`; the rest is kept.
    template <class Edit>
    UpdateParams withTun(Edit&& edit) const {
        UpdateParams copy = *this;
        copy.tun = edit(tun);
        return copy;
    }

    std::string toString() const;
    friend bool operator==(const UpdateParams&, const UpdateParams&) = default;
};

}  // namespace brisel

template <>
struct std::hash<brisel::UpdateParams> {
    std::size_t operator()(const brisel::UpdateParams& v) const {
        return brisel::hashFields(v.tun, v.mixedPort, v.allowLan, v.findProcessMode, v.mode, v.logLevel,
                                  v.ipv6, v.tcpConcurrent, v.externalController, v.unifiedDelay,
                                  v.geoAutoUpdate, v.geoUpdateInterval);
    }
};
