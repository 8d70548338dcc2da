#pragma once

// The user's own proxy-core options, written over every generated core
// configuration and kept in the settings document with the core's hyphenated
// keys: `PatchTandrelConfig` with its TUN block (`Tun`), DNS block (`Dns`)
// and the DNS fallback filter (`FallbackFilter`).

#include "app/enum/enum.h"
#include "app/models/record_helpers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

using GeoXUrl = OrderedMap<GeoResource, std::string>;

class Tun {
  public:
    bool enable = false;
    std::string device = "BriselVPN";
    bool autoRoute = false;
    TunStack stack = TunStack::mixed;
    std::vector<std::string> dnsHijack{"any:53"};
    std::vector<std::string> routeAddress;

    // Strict: a wrong JSON type or a stack text outside its table throws.
    static Tun fromJson(const Json& json);
    // The default block for none, and whenever the strict read fails.
    static Tun safeFormJson(const Json* json);
    Json toJson() const;

    // The block as the core receives it: the routes are always set by the
    // core itself (autoRoute on, no explicit route addresses). On this
    // platform the route mode makes no difference.
    Tun getRealTun(RouteMode routeMode) const;

    Tun copyWith(Given<bool> enable = {}, Given<std::string> device = {}, Given<bool> autoRoute = {},
                 Given<TunStack> stack = {}, Given<std::vector<std::string>> dnsHijack = {},
                 Given<std::vector<std::string>> routeAddress = {}) const;

    std::string toString() const;
    friend bool operator==(const Tun&, const Tun&) = default;
};

class FallbackFilter {
  public:
    bool geoip = true;
    std::string geoipCode = "CN";
    std::vector<std::string> geosite;
    std::vector<std::string> ipcidr{"240.0.0.0/4"};
    std::vector<std::string> domain{"+.google.com", "+.facebook.com", "+.youtube.com"};

    static FallbackFilter fromJson(const Json& json);
    Json toJson() const;

    FallbackFilter copyWith(Given<bool> geoip = {}, Given<std::string> geoipCode = {},
                            Given<std::vector<std::string>> geosite = {},
                            Given<std::vector<std::string>> ipcidr = {},
                            Given<std::vector<std::string>> domain = {}) const;

    std::string toString() const;
    friend bool operator==(const FallbackFilter&, const FallbackFilter&) = default;
};

class Dns {
  public:
    bool enable = true;
    std::string listen = "0.0.0.0:1053";
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    std::vector<std::string> defaultNameserver{"223.5.5.5"};
    DnsMode enhancedMode = DnsMode::fakeIp;
    std::string fakeIpRange = "198.18.0.1/16";
    std::vector<std::string> fakeIpFilter{"*.lan", "localhost.ptlogin2.qq.com"};
    OrderedMap<std::string, std::string> nameserverPolicy{
        {"www.baidu.com", "114.114.114.114"},
        {"+.internal.crop.com", "10.0.0.1"},
        {"geosite:cn", "https://doh.pub/dns-query"},
    };
    std::vector<std::string> nameserver{"https://doh.pub/dns-query", "https://dns.alidns.com/dns-query"};
    std::vector<std::string> fallback{"tls://8.8.4.4", "tls://1.1.1.1"};
    std::vector<std::string> proxyServerNameserver{"https://doh.pub/dns-query"};
    FallbackFilter fallbackFilter;

    // Strict, including the fallback filter.
    static Dns fromJson(const Json& json);
    // The default block whenever the strict read fails.
    static Dns safeDnsFromJson(const Json& json);
    Json toJson() const;

    Dns copyWith(Given<bool> enable = {}, Given<std::string> listen = {}, Given<bool> preferH3 = {},
                 Given<bool> useHosts = {}, Given<bool> useSystemHosts = {}, Given<bool> respectRules = {},
                 Given<bool> ipv6 = {}, Given<std::vector<std::string>> defaultNameserver = {},
                 Given<DnsMode> enhancedMode = {}, Given<std::string> fakeIpRange = {},
                 Given<std::vector<std::string>> fakeIpFilter = {},
                 Given<OrderedMap<std::string, std::string>> nameserverPolicy = {},
                 Given<std::vector<std::string>> nameserver = {},
                 Given<std::vector<std::string>> fallback = {},
                 Given<std::vector<std::string>> proxyServerNameserver = {},
                 Given<FallbackFilter> fallbackFilter = {}) const;
    // A copy whose fallback filter is replaced by `edit(current filter)`.
    template <class Edit>
    Dns withFallbackFilter(Edit&& edit) const {
        Dns copy = *this;
        copy.fallbackFilter = edit(fallbackFilter);
        return copy;
    }

    std::string toString() const;
    friend bool operator==(const Dns&, const Dns&) = default;
};

// The default download address of every geo data resource.
GeoXUrl defaultGeoXUrl();
// The map in the core's key form ("mmdb", "asn", "geoip", "geosite"), in the
// map's own order.
Json geoXUrlRaw(const GeoXUrl& map);
// Reads a "geox-url" object: every key through geoResourceFromJson (which
// also takes "geo-ip" and "geo-site"), every value a text. None gives the
// default map; the defaults are never merged into a stored map.
GeoXUrl geoXUrlFromJson(const Json* json);

class PatchTandrelConfig {
  public:
    std::int64_t mixedPort = 7890;
    std::int64_t socksPort = 0;
    std::int64_t port = 0;
    std::int64_t redirPort = 0;
    std::int64_t tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    FindProcessMode findProcessMode = FindProcessMode::always;
    std::int64_t keepAliveInterval = 30;
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    Tun tun;
    Dns dns;
    GeoXUrl geoXUrl = defaultGeoXUrl();
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    std::optional<std::string> globalUa;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    OrderedMap<std::string, std::string> hosts;
    bool geoAutoUpdate = false;
    std::int64_t geoUpdateInterval = 24;

    // Every key optional. A TUN or DNS object that fails to read falls back
    // to its defaults as a whole; any other failure throws.
    static PatchTandrelConfig fromJson(const Json& json);
    Json toJson() const;

    PatchTandrelConfig copyWith(Given<std::int64_t> mixedPort = {}, Given<std::int64_t> socksPort = {},
                                Given<std::int64_t> port = {}, Given<std::int64_t> redirPort = {},
                                Given<std::int64_t> tproxyPort = {}, Given<Mode> mode = {},
                                Given<bool> allowLan = {}, Given<LogLevel> logLevel = {},
                                Given<bool> ipv6 = {}, Given<FindProcessMode> findProcessMode = {},
                                Given<std::int64_t> keepAliveInterval = {}, Given<bool> unifiedDelay = {},
                                Given<bool> tcpConcurrent = {}, Given<Tun> tun = {}, Given<Dns> dns = {},
                                Given<GeoXUrl> geoXUrl = {}, Given<GeodataLoader> geodataLoader = {},
                                Given<std::optional<std::string>> globalUa = {},
                                Given<ExternalControllerStatus> externalController = {},
                                Given<OrderedMap<std::string, std::string>> hosts = {},
                                Given<bool> geoAutoUpdate = {},
                                Given<std::int64_t> geoUpdateInterval = {}) const;
    // Copies whose TUN or DNS block is replaced by `edit(current block)`.
    template <class Edit>
    PatchTandrelConfig withTun(Edit&& edit) const {
        PatchTandrelConfig copy = *this;
        copy.tun = edit(tun);
        return copy;
    }
    template <class Edit>
    PatchTandrelConfig withDns(Edit&& edit) const {
        PatchTandrelConfig copy = *this;
        copy.dns = edit(dns);
        return copy;
    }

    std::string toString() const;
    friend bool operator==(const PatchTandrelConfig&, const PatchTandrelConfig&) = default;
};

}  // namespace brisel

template <>
struct std::hash<brisel::Tun> {
    std::size_t operator()(const brisel::Tun& v) const {
        return brisel::hashFields(v.enable, v.device, v.autoRoute, v.stack, v.dnsHijack, v.routeAddress);
    }
};

template <>
struct std::hash<brisel::FallbackFilter> {
    std::size_t operator()(const brisel::FallbackFilter& v) const {
        return brisel::hashFields(v.geoip, v.geoipCode, v.geosite, v.ipcidr, v.domain);
    }
};

template <>
struct std::hash<brisel::Dns> {
    std::size_t operator()(const brisel::Dns& v) const {
        return brisel::hashFields(v.enable, v.listen, v.preferH3, v.useHosts, v.useSystemHosts,
                                  v.respectRules, v.ipv6, v.defaultNameserver, v.enhancedMode, v.fakeIpRange,
                                  v.fakeIpFilter, v.nameserverPolicy, v.nameserver, v.fallback,
                                  v.proxyServerNameserver, v.fallbackFilter);
    }
};

template <>
struct std::hash<brisel::PatchTandrelConfig> {
    std::size_t operator()(const brisel::PatchTandrelConfig& v) const {
        return brisel::hashFields(v.mixedPort, v.socksPort, v.port, v.redirPort, v.tproxyPort, v.mode,
                                  v.allowLan, v.logLevel, v.ipv6, v.findProcessMode, v.keepAliveInterval,
                                  v.unifiedDelay, v.tcpConcurrent, v.tun, v.dns, v.geoXUrl, v.geodataLoader,
                                  v.globalUa, v.externalController, v.hosts, v.geoAutoUpdate,
                                  v.geoUpdateInterval);
    }
};
