#pragma once

// The user's own proxy-core options, written over every generated core
// configuration and kept in the settings document with the core's hyphenated
// keys: `PatchTandrelConfig` with its TUN block (`Tun`), DNS block (`Dns`)
// and the DNS fallback filter (`FallbackFilter`).

#include "app/enum/enum.h"
#include "app/models/record.h"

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

    // fromJson is strict: a wrong JSON type or a stack text outside its table
    // throws.
    BRISEL_JSON_RECORD(Tun, (enable), (device), (autoRoute, "auto-route"), (stack), (dnsHijack, "dns-hijack"),
                       (routeAddress, "route-address"))

    // The block as the core receives it: the routes are always set by the
    // core itself (autoRoute on, no explicit route addresses). On this
    // platform the route mode makes no difference.
    Tun getRealTun(RouteMode routeMode) const;
};

class FallbackFilter {
  public:
    bool geoip = true;
    std::string geoipCode = "CN";
    std::vector<std::string> geosite;
    std::vector<std::string> ipcidr{"240.0.0.0/4"};
    std::vector<std::string> domain{"+.google.com", "+.facebook.com", "+.youtube.com"};

    BRISEL_JSON_RECORD(FallbackFilter, (geoip), (geoipCode, "geoip-code"), (geosite), (ipcidr), (domain))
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

    // fromJson is strict, including the fallback filter.
    BRISEL_JSON_RECORD(Dns, (enable), (listen), (preferH3, "prefer-h3"), (useHosts, "use-hosts"),
                       (useSystemHosts, "use-system-hosts"), (respectRules, "respect-rules"), (ipv6),
                       (defaultNameserver, "default-nameserver"), (enhancedMode, "enhanced-mode"),
                       (fakeIpRange, "fake-ip-range"), (fakeIpFilter, "fake-ip-filter"),
                       (nameserverPolicy, "nameserver-policy"), (nameserver), (fallback),
                       (proxyServerNameserver, "proxy-server-nameserver"),
                       (fallbackFilter, "fallback-filter"))

    // The default block whenever the strict read fails.
    static Dns safeDnsFromJson(const Json& json);
    // A copy whose fallback filter is replaced by `edit(current filter)`.
    template <class Edit>
    Dns withFallbackFilter(Edit&& edit) const {
        Dns copy = *this;
        copy.fallbackFilter = edit(fallbackFilter);
        return copy;
    }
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
inline constexpr auto geoXUrlCodec =
    custom([](const Json& value, const char*) { return geoXUrlFromJson(&value); }, geoXUrlRaw);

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
    // The external controller's secret, made once when the controller is
    // first opened; written to the core only while it is open.
    std::string secret;

    // Every key optional. A TUN or DNS object that fails to read falls back
    // to its defaults as a whole; an unknown process mode reads as always;
    // any other failure throws.
    BRISEL_JSON_RECORD(PatchTandrelConfig, (mixedPort, "mixed-port"), (socksPort, "socks-port"), (port),
                       (redirPort, "redir-port"), (tproxyPort, "tproxy-port"), (mode),
                       (allowLan, "allow-lan"), (logLevel, "log-level"), (ipv6),
                       (findProcessMode, "find-process-mode", enumOr(FindProcessMode::always)),
                       (keepAliveInterval, "keep-alive-interval"), (unifiedDelay, "unified-delay"),
                       (tcpConcurrent, "tcp-concurrent"), (tun, "tun", tolerant), (dns, "dns", tolerant),
                       (geoXUrl, "geox-url", geoXUrlCodec), (geodataLoader, "geodata-loader"),
                       (globalUa, "global-ua"), (externalController, "external-controller"), (hosts),
                       (geoAutoUpdate, "geo-auto-update"), (geoUpdateInterval, "geo-update-interval"),
                       (secret))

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
};

}  // namespace brisel
