#pragma once

// The closed catalogue of the core protocol's methods. A value's wire name is
// its name, exactly as declared.

#include "app/enum/enum_support.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

enum class CoreMethod {
    message,
    initTandrel,
    getIsInit,
    forceGc,
    shutdown,
    validateConfig,
    updateConfig,
    getConfig,
    getProxies,
    changeProxy,
    getTraffic,
    getTotalTraffic,
    resetTraffic,
    asyncTestDelay,
    getConnections,
    closeConnections,
    resetConnections,
    closeConnection,
    getExternalProviders,
    getExternalProvider,
    updateGeoData,
    updateExternalProvider,
    sideLoadExternalProvider,
    startLog,
    stopLog,
    startListener,
    stopListener,
    getCountryCode,
    getMemory,
    crash,
    setupConfig,
    clearEffect,
    updateDns,
};

template <>
struct EnumTraits<CoreMethod> {
    static constexpr std::string_view typeName = "CoreMethod";
    static constexpr std::array<std::string_view, 33> names{
        "message",
        "initTandrel",
        "getIsInit",
        "forceGc",
        "shutdown",
        "validateConfig",
        "updateConfig",
        "getConfig",
        "getProxies",
        "changeProxy",
        "getTraffic",
        "getTotalTraffic",
        "resetTraffic",
        "asyncTestDelay",
        "getConnections",
        "closeConnections",
        "resetConnections",
        "closeConnection",
        "getExternalProviders",
        "getExternalProvider",
        "updateGeoData",
        "updateExternalProvider",
        "sideLoadExternalProvider",
        "startLog",
        "stopLog",
        "startListener",
        "stopListener",
        "getCountryCode",
        "getMemory",
        "crash",
        "setupConfig",
        "clearEffect",
        "updateDns",
    };
};

// The wire name of a method.
inline std::string_view coreMethodWireName(CoreMethod method) { return enumName(method); }

// The method of a wire name; throws EnumTextError for a text outside the
// catalogue (case-sensitive).
inline CoreMethod coreMethodFromWireName(std::string_view name) { return parseEnumName<CoreMethod>(name); }

}  // namespace brisel
