#include "app/models/core_options.h"

#include "app/models/settings_json.h"

namespace brisel {

using settings_json::field;
using settings_json::readEnum;
using settings_json::textList;
using settings_json::textMap;

// ---- Tun -------------------------------------------------------------------

Tun Tun::fromJson(const Json& json) {
    requireObject(json, "tun");
    const Tun d;
    Tun t;
    t.enable = field(json, "enable", d.enable, readBool);
    t.device = field(json, "device", d.device, readText);
    t.autoRoute = field(json, "auto-route", d.autoRoute, readBool);
    t.stack = field(json, "stack", d.stack, readEnum<TunStack>);
    t.dnsHijack = field(json, "dns-hijack", d.dnsHijack, readTextList);
    t.routeAddress = field(json, "route-address", d.routeAddress, readTextList);
    return t;
}

Tun Tun::safeFormJson(const Json* json) { return readOrDefault<Tun>(json); }

Json Tun::toJson() const {
    Json j = Json::object();
    j["enable"] = enable;
    j["device"] = device;
    j["auto-route"] = autoRoute;
    j["stack"] = stack;
    j["dns-hijack"] = textList(dnsHijack);
    j["route-address"] = textList(routeAddress);
    return j;
}

Tun Tun::getRealTun(RouteMode /*routeMode*/) const {
    Tun real = *this;
    real.autoRoute = true;
    real.routeAddress.clear();
    return real;
}

Tun Tun::copyWith(Given<bool> enable_, Given<std::string> device_, Given<bool> autoRoute_,
                  Given<TunStack> stack_, Given<std::vector<std::string>> dnsHijack_,
                  Given<std::vector<std::string>> routeAddress_) const {
    Tun t;
    t.enable = pick(enable_, enable);
    t.device = pick(device_, device);
    t.autoRoute = pick(autoRoute_, autoRoute);
    t.stack = pick(stack_, stack);
    t.dnsHijack = pick(dnsHijack_, dnsHijack);
    t.routeAddress = pick(routeAddress_, routeAddress);
    return t;
}

std::string Tun::toString() const {
    return TextForm("Tun")
        .field("enable", enable)
        .field("device", device)
        .field("autoRoute", autoRoute)
        .field("stack", stack)
        .field("dnsHijack", dnsHijack)
        .field("routeAddress", routeAddress)
        .str();
}

// ---- FallbackFilter --------------------------------------------------------

FallbackFilter FallbackFilter::fromJson(const Json& json) {
    requireObject(json, "fallback-filter");
    const FallbackFilter d;
    FallbackFilter f;
    f.geoip = field(json, "geoip", d.geoip, readBool);
    f.geoipCode = field(json, "geoip-code", d.geoipCode, readText);
    f.geosite = field(json, "geosite", d.geosite, readTextList);
    f.ipcidr = field(json, "ipcidr", d.ipcidr, readTextList);
    f.domain = field(json, "domain", d.domain, readTextList);
    return f;
}

Json FallbackFilter::toJson() const {
    Json j = Json::object();
    j["geoip"] = geoip;
    j["geoip-code"] = geoipCode;
    j["geosite"] = textList(geosite);
    j["ipcidr"] = textList(ipcidr);
    j["domain"] = textList(domain);
    return j;
}

FallbackFilter FallbackFilter::copyWith(Given<bool> geoip_, Given<std::string> geoipCode_,
                                        Given<std::vector<std::string>> geosite_,
                                        Given<std::vector<std::string>> ipcidr_,
                                        Given<std::vector<std::string>> domain_) const {
    FallbackFilter f;
    f.geoip = pick(geoip_, geoip);
    f.geoipCode = pick(geoipCode_, geoipCode);
    f.geosite = pick(geosite_, geosite);
    f.ipcidr = pick(ipcidr_, ipcidr);
    f.domain = pick(domain_, domain);
    return f;
}

std::string FallbackFilter::toString() const {
    return TextForm("FallbackFilter")
        .field("geoip", geoip)
        .field("geoipCode", geoipCode)
        .field("geosite", geosite)
        .field("ipcidr", ipcidr)
        .field("domain", domain)
        .str();
}

// ---- Dns -------------------------------------------------------------------

Dns Dns::fromJson(const Json& json) {
    requireObject(json, "dns");
    const Dns d;
    Dns n;
    n.enable = field(json, "enable", d.enable, readBool);
    n.listen = field(json, "listen", d.listen, readText);
    n.preferH3 = field(json, "prefer-h3", d.preferH3, readBool);
    n.useHosts = field(json, "use-hosts", d.useHosts, readBool);
    n.useSystemHosts = field(json, "use-system-hosts", d.useSystemHosts, readBool);
    n.respectRules = field(json, "respect-rules", d.respectRules, readBool);
    n.ipv6 = field(json, "ipv6", d.ipv6, readBool);
    n.defaultNameserver = field(json, "default-nameserver", d.defaultNameserver, readTextList);
    n.enhancedMode = field(json, "enhanced-mode", d.enhancedMode, readEnum<DnsMode>);
    n.fakeIpRange = field(json, "fake-ip-range", d.fakeIpRange, readText);
    n.fakeIpFilter = field(json, "fake-ip-filter", d.fakeIpFilter, readTextList);
    n.nameserverPolicy = field(json, "nameserver-policy", d.nameserverPolicy, readTextMap);
    n.nameserver = field(json, "nameserver", d.nameserver, readTextList);
    n.fallback = field(json, "fallback", d.fallback, readTextList);
    n.proxyServerNameserver = field(json, "proxy-server-nameserver", d.proxyServerNameserver, readTextList);
    n.fallbackFilter = field(json, "fallback-filter", d.fallbackFilter,
                             [](const Json& value, const char*) { return FallbackFilter::fromJson(value); });
    return n;
}

Dns Dns::safeDnsFromJson(const Json& json) {
    try {
        return fromJson(json);
    } catch (const std::exception&) {
        return Dns{};
    }
}

Json Dns::toJson() const {
    Json j = Json::object();
    j["enable"] = enable;
    j["listen"] = listen;
    j["prefer-h3"] = preferH3;
    j["use-hosts"] = useHosts;
    j["use-system-hosts"] = useSystemHosts;
    j["respect-rules"] = respectRules;
    j["ipv6"] = ipv6;
    j["default-nameserver"] = textList(defaultNameserver);
    j["enhanced-mode"] = enhancedMode;
    j["fake-ip-range"] = fakeIpRange;
    j["fake-ip-filter"] = textList(fakeIpFilter);
    j["nameserver-policy"] = textMap(nameserverPolicy);
    j["nameserver"] = textList(nameserver);
    j["fallback"] = textList(fallback);
    j["proxy-server-nameserver"] = textList(proxyServerNameserver);
    j["fallback-filter"] = fallbackFilter.toJson();
    return j;
}

Dns Dns::copyWith(Given<bool> enable_, Given<std::string> listen_, Given<bool> preferH3_,
                  Given<bool> useHosts_, Given<bool> useSystemHosts_, Given<bool> respectRules_,
                  Given<bool> ipv6_, Given<std::vector<std::string>> defaultNameserver_,
                  Given<DnsMode> enhancedMode_, Given<std::string> fakeIpRange_,
                  Given<std::vector<std::string>> fakeIpFilter_,
                  Given<OrderedMap<std::string, std::string>> nameserverPolicy_,
                  Given<std::vector<std::string>> nameserver_, Given<std::vector<std::string>> fallback_,
                  Given<std::vector<std::string>> proxyServerNameserver_,
                  Given<FallbackFilter> fallbackFilter_) const {
    Dns n;
    n.enable = pick(enable_, enable);
    n.listen = pick(listen_, listen);
    n.preferH3 = pick(preferH3_, preferH3);
    n.useHosts = pick(useHosts_, useHosts);
    n.useSystemHosts = pick(useSystemHosts_, useSystemHosts);
    n.respectRules = pick(respectRules_, respectRules);
    n.ipv6 = pick(ipv6_, ipv6);
    n.defaultNameserver = pick(defaultNameserver_, defaultNameserver);
    n.enhancedMode = pick(enhancedMode_, enhancedMode);
    n.fakeIpRange = pick(fakeIpRange_, fakeIpRange);
    n.fakeIpFilter = pick(fakeIpFilter_, fakeIpFilter);
    n.nameserverPolicy = pick(nameserverPolicy_, nameserverPolicy);
    n.nameserver = pick(nameserver_, nameserver);
    n.fallback = pick(fallback_, fallback);
    n.proxyServerNameserver = pick(proxyServerNameserver_, proxyServerNameserver);
    n.fallbackFilter = pick(fallbackFilter_, fallbackFilter);
    return n;
}

std::string Dns::toString() const {
    return TextForm("Dns")
        .field("enable", enable)
        .field("listen", listen)
        .field("preferH3", preferH3)
        .field("useHosts", useHosts)
        .field("useSystemHosts", useSystemHosts)
        .field("respectRules", respectRules)
        .field("ipv6", ipv6)
        .field("defaultNameserver", defaultNameserver)
        .field("enhancedMode", enhancedMode)
        .field("fakeIpRange", fakeIpRange)
        .field("fakeIpFilter", fakeIpFilter)
        .field("nameserverPolicy", nameserverPolicy)
        .field("nameserver", nameserver)
        .field("fallback", fallback)
        .field("proxyServerNameserver", proxyServerNameserver)
        .field("fallbackFilter", fallbackFilter)
        .str();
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
            throw RecordReadError(std::string("\"geox-url\": ") + e.what());
        }
        map.set(resource, readText(it.value(), "geox-url"));
    }
    return map;
}

// ---- PatchTandrelConfig ----------------------------------------------------

PatchTandrelConfig PatchTandrelConfig::fromJson(const Json& json) {
    requireObject(json, "patchTandrelConfig");
    const PatchTandrelConfig d;
    PatchTandrelConfig p;
    p.mixedPort = field(json, "mixed-port", d.mixedPort, readInteger);
    p.socksPort = field(json, "socks-port", d.socksPort, readInteger);
    p.port = field(json, "port", d.port, readInteger);
    p.redirPort = field(json, "redir-port", d.redirPort, readInteger);
    p.tproxyPort = field(json, "tproxy-port", d.tproxyPort, readInteger);
    p.mode = field(json, "mode", d.mode, readEnum<Mode>);
    p.allowLan = field(json, "allow-lan", d.allowLan, readBool);
    p.logLevel = field(json, "log-level", d.logLevel, readEnum<LogLevel>);
    p.ipv6 = field(json, "ipv6", d.ipv6, readBool);
    // Lenient: an unknown text reads as always.
    p.findProcessMode =
        field(json, "find-process-mode", d.findProcessMode, [](const Json& value, const char* key) {
            return enumFromTextOr(readText(value, key), FindProcessMode::always);
        });
    p.keepAliveInterval = field(json, "keep-alive-interval", d.keepAliveInterval, readInteger);
    p.unifiedDelay = field(json, "unified-delay", d.unifiedDelay, readBool);
    p.tcpConcurrent = field(json, "tcp-concurrent", d.tcpConcurrent, readBool);
    p.tun = field(json, "tun", d.tun, [](const Json& value, const char* key) {
        return Tun::safeFormJson(&requireObject(value, key));
    });
    p.dns = field(json, "dns", d.dns, [](const Json& value, const char* key) {
        return Dns::safeDnsFromJson(requireObject(value, key));
    });
    p.geoXUrl = geoXUrlFromJson(jsonField(json, "geox-url"));
    p.geodataLoader = field(json, "geodata-loader", d.geodataLoader, readEnum<GeodataLoader>);
    p.globalUa = optText(json, "global-ua");
    p.externalController =
        field(json, "external-controller", d.externalController, readEnum<ExternalControllerStatus>);
    p.hosts = field(json, "hosts", d.hosts, readTextMap);
    p.geoAutoUpdate = field(json, "geo-auto-update", d.geoAutoUpdate, readBool);
    p.geoUpdateInterval = field(json, "geo-update-interval", d.geoUpdateInterval, readInteger);
    return p;
}

Json PatchTandrelConfig::toJson() const {
    Json j = Json::object();
    j["mixed-port"] = mixedPort;
    j["socks-port"] = socksPort;
    j["port"] = port;
    j["redir-port"] = redirPort;
    j["tproxy-port"] = tproxyPort;
    j["mode"] = mode;
    j["allow-lan"] = allowLan;
    j["log-level"] = logLevel;
    j["ipv6"] = ipv6;
    j["find-process-mode"] = findProcessMode;
    j["keep-alive-interval"] = keepAliveInterval;
    j["unified-delay"] = unifiedDelay;
    j["tcp-concurrent"] = tcpConcurrent;
    j["tun"] = tun.toJson();
    j["dns"] = dns.toJson();
    j["geox-url"] = geoXUrlRaw(geoXUrl);
    j["geodata-loader"] = geodataLoader;
    j["global-ua"] = optionalJson(globalUa);
    j["external-controller"] = externalController;
    j["hosts"] = textMap(hosts);
    j["geo-auto-update"] = geoAutoUpdate;
    j["geo-update-interval"] = geoUpdateInterval;
    return j;
}

PatchTandrelConfig PatchTandrelConfig::copyWith(
    Given<std::int64_t> mixedPort_, Given<std::int64_t> socksPort_, Given<std::int64_t> port_,
    Given<std::int64_t> redirPort_, Given<std::int64_t> tproxyPort_, Given<Mode> mode_, Given<bool> allowLan_,
    Given<LogLevel> logLevel_, Given<bool> ipv6_, Given<FindProcessMode> findProcessMode_,
    Given<std::int64_t> keepAliveInterval_, Given<bool> unifiedDelay_, Given<bool> tcpConcurrent_,
    Given<Tun> tun_, Given<Dns> dns_, Given<GeoXUrl> geoXUrl_, Given<GeodataLoader> geodataLoader_,
    Given<std::optional<std::string>> globalUa_, Given<ExternalControllerStatus> externalController_,
    Given<OrderedMap<std::string, std::string>> hosts_, Given<bool> geoAutoUpdate_,
    Given<std::int64_t> geoUpdateInterval_) const {
    PatchTandrelConfig p;
    p.mixedPort = pick(mixedPort_, mixedPort);
    p.socksPort = pick(socksPort_, socksPort);
    p.port = pick(port_, port);
    p.redirPort = pick(redirPort_, redirPort);
    p.tproxyPort = pick(tproxyPort_, tproxyPort);
    p.mode = pick(mode_, mode);
    p.allowLan = pick(allowLan_, allowLan);
    p.logLevel = pick(logLevel_, logLevel);
    p.ipv6 = pick(ipv6_, ipv6);
    p.findProcessMode = pick(findProcessMode_, findProcessMode);
    p.keepAliveInterval = pick(keepAliveInterval_, keepAliveInterval);
    p.unifiedDelay = pick(unifiedDelay_, unifiedDelay);
    p.tcpConcurrent = pick(tcpConcurrent_, tcpConcurrent);
    p.tun = pick(tun_, tun);
    p.dns = pick(dns_, dns);
    p.geoXUrl = pick(geoXUrl_, geoXUrl);
    p.geodataLoader = pick(geodataLoader_, geodataLoader);
    p.globalUa = pick(globalUa_, globalUa);
    p.externalController = pick(externalController_, externalController);
    p.hosts = pick(hosts_, hosts);
    p.geoAutoUpdate = pick(geoAutoUpdate_, geoAutoUpdate);
    p.geoUpdateInterval = pick(geoUpdateInterval_, geoUpdateInterval);
    return p;
}

std::string PatchTandrelConfig::toString() const {
    return TextForm("PatchTandrelConfig")
        .field("mixedPort", mixedPort)
        .field("socksPort", socksPort)
        .field("port", port)
        .field("redirPort", redirPort)
        .field("tproxyPort", tproxyPort)
        .field("mode", mode)
        .field("allowLan", allowLan)
        .field("logLevel", logLevel)
        .field("ipv6", ipv6)
        .field("findProcessMode", findProcessMode)
        .field("keepAliveInterval", keepAliveInterval)
        .field("unifiedDelay", unifiedDelay)
        .field("tcpConcurrent", tcpConcurrent)
        .field("tun", tun)
        .field("dns", dns)
        .field("geoXUrl", geoXUrl)
        .field("geodataLoader", geodataLoader)
        .field("globalUa", globalUa)
        .field("externalController", externalController)
        .field("hosts", hosts)
        .field("geoAutoUpdate", geoAutoUpdate)
        .field("geoUpdateInterval", geoUpdateInterval)
        .str();
}

}  // namespace brisel
