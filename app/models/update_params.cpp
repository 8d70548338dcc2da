/*
 * Converts the live core settings to JSON, to a changed copy and to readable text. The JSON uses
 * the hyphenated keys, while the text form uses the C++ member names, so the same port appears as
 * "mixed-port" in one and mixedPort in the other. Neither method changes the object it is called
 * on.
 */
#include "app/models/update_params.h"

namespace brisel {

Json UpdateParams::toJson() const {
    Json json = Json::object();
    // The TUN block becomes a nested value under one key, built by its own toJson, so its inner
    // keys are decided there.
    json["tun"] = tun.toJson();
    json["mixed-port"] = mixedPort;
    json["allow-lan"] = allowLan;
    // Enumerations are written as their table text, not as numbers, so reordering the enumerators
    // does not alter the output. The explicit std::string gives the JSON value its own copy of
    // that text.
    json["find-process-mode"] = std::string(enumText(findProcessMode));
    json["mode"] = std::string(enumText(mode));
    json["log-level"] = std::string(enumText(logLevel));
    json["ipv6"] = ipv6;
    json["tcp-concurrent"] = tcpConcurrent;
    json["external-controller"] = std::string(enumText(externalController));
    json["unified-delay"] = unifiedDelay;
    json["geo-auto-update"] = geoAutoUpdate;
    json["geo-update-interval"] = geoUpdateInterval;
    return json;
}

// The trailing underscore keeps a parameter from hiding the member it replaces, so each pick call
// below can name both: the given value first, the current one second. Swapping in a neighbour of
// the same type, such as ipv6 for tcpConcurrent, would still compile.
UpdateParams UpdateParams::copyWith(Given<Tun> tun_, Given<std::int64_t> mixedPort_, Given<bool> allowLan_,
                                    Given<FindProcessMode> findProcessMode_, Given<Mode> mode_,
                                    Given<LogLevel> logLevel_, Given<bool> ipv6_, Given<bool> tcpConcurrent_,
                                    Given<ExternalControllerStatus> externalController_,
                                    Given<bool> unifiedDelay_, Given<bool> geoAutoUpdate_,
                                    Given<std::int64_t> geoUpdateInterval_) const {
    UpdateParams p;
    p.tun = pick(tun_, tun);
    p.mixedPort = pick(mixedPort_, mixedPort);
    p.allowLan = pick(allowLan_, allowLan);
    p.findProcessMode = pick(findProcessMode_, findProcessMode);
    p.mode = pick(mode_, mode);
    p.logLevel = pick(logLevel_, logLevel);
    p.ipv6 = pick(ipv6_, ipv6);
    p.tcpConcurrent = pick(tcpConcurrent_, tcpConcurrent);
    p.externalController = pick(externalController_, externalController);
    p.unifiedDelay = pick(unifiedDelay_, unifiedDelay);
    p.geoAutoUpdate = pick(geoAutoUpdate_, geoAutoUpdate);
    p.geoUpdateInterval = pick(geoUpdateInterval_, geoUpdateInterval);
    return p;
}

std::string UpdateParams::toString() const {
    return TextForm("UpdateParams")
        .field("tun", tun)
        .field("mixedPort", mixedPort)
        .field("allowLan", allowLan)
        .field("findProcessMode", findProcessMode)
        .field("mode", mode)
        .field("logLevel", logLevel)
        .field("ipv6", ipv6)
        .field("tcpConcurrent", tcpConcurrent)
        .field("externalController", externalController)
        .field("unifiedDelay", unifiedDelay)
        .field("geoAutoUpdate", geoAutoUpdate)
        .field("geoUpdateInterval", geoUpdateInterval)
        .str();
}

}  // namespace brisel
