/*
 * Prepares the user's core options for use: the TUN block as sent to the core, a forgiving DNS
 * read, and the geo data address map in both directions.
 */
#include "app/models/core_options.h"

namespace brisel {

Tun Tun::getRealTun(RouteMode /*routeMode*/) const {
    // Works on a copy, so the user's stored routes survive.
    Tun real = *this;
    real.autoRoute = true;
    real.routeAddress.clear();
    return real;
}

Dns Dns::safeDnsFromJson(const Json& json) {
    // One bad field discards the whole block, so stored and default values are never mixed.
    try {
        return fromJson(json);
    } catch (const std::exception&) {
        return Dns{};
    }
}

// ---- geo data addresses ----------------------------------------------------

GeoXUrl defaultGeoXUrl() {
    static const std::string base = "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/";
    return {
        {GeoResource::MMDB, base + "geoip.metadb"},
        {GeoResource::ASN, base + "GeoLite2-ASN.mmdb"},
        {GeoResource::GEOIP, base + "geoip.dat"},
        {GeoResource::GEOSITE, base + "geosite.dat"},
    };
}

Json geoXUrlRaw(const GeoXUrl& map) {
    Json j = Json::object();
    for (const auto& [resource, url] : map) {
        j[std::string(enumText(resource))] = url;
    }
    return j;
}

GeoXUrl geoXUrlFromJson(const Json* json) {
    // Only an absent or null value brings the defaults; an empty object gives an empty map.
    if (json == nullptr || json->is_null()) {
        return defaultGeoXUrl();
    }
    requireObject(*json, "geox-url");
    GeoXUrl map;
    for (auto it = json->begin(); it != json->end(); ++it) {
        GeoResource resource;
        try {
            resource = geoResourceFromJson(it.key());
        } catch (const InvalidArgumentError& e) {
            // Rethrown as a read error so that an unknown key is reported under "geox-url".
            throw RecordReadError(std::string("\"geox-url\": ") + e.what());
        }
        map.set(resource, readText(it.value(), "geox-url"));
    }
    return map;
}

}  // namespace brisel
