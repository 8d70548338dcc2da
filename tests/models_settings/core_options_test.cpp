/*
 * Checks how PatchTandrelConfig and its nested Tun, Dns and FallbackFilter records are read from
 * JSON, written back, copied, compared and printed. A typical test parses a small JSON text, hands
 * it to fromJson, then looks at single fields or at what toJson returns. The recurring split is
 * between strict values, whose bad form throws std::invalid_argument, and tolerant ones, which
 * revert to a set value. The tun and dns blocks do both: a value that is not an object throws,
 * while a bad member inside resets that block alone. The tests share no state, so their order is
 * free.
 */
#include "app/models/core_options.h"

#include "tests/models_settings/json_keys.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::keysOf;

TEST(CoreOptionsTest, EmptyObjectGivesDefaultsAndDefaultsRoundTrip) {
    // These four records each treat a missing key as its default, so an empty object must equal a
    // value-initialised record. The nested types are also read directly, because a bad tun or dns
    // block falls back to defaults inside the full config and an error there would go unnoticed.
    EXPECT_EQ(PatchTandrelConfig::fromJson(Json::object()), PatchTandrelConfig{});
    EXPECT_EQ(Tun::fromJson(Json::object()), Tun{});
    EXPECT_EQ(Dns::fromJson(Json::object()), Dns{});
    EXPECT_EQ(FallbackFilter::fromJson(Json::object()), FallbackFilter{});

    const PatchTandrelConfig patch;
    const Json written = patch.toJson();
    // Dumping to text and parsing again covers losses in the text form, such as number formatting,
    // that comparing the in-memory tree would miss.
    EXPECT_EQ(PatchTandrelConfig::fromJson(Json::parse(written.dump())), patch);
    // Equal configs must hash alike, or hashed containers would treat them as different keys.
    EXPECT_EQ(std::hash<PatchTandrelConfig>{}(PatchTandrelConfig::fromJson(written)),
              std::hash<PatchTandrelConfig>{}(patch));

    // The documented defaults, by kind and count.
    EXPECT_EQ(patch.mixedPort, 7890);
    EXPECT_EQ(patch.logLevel, LogLevel::error);
    EXPECT_EQ(patch.geodataLoader, GeodataLoader::memconservative);
    EXPECT_EQ(patch.geoXUrl.size(), 4u);
    EXPECT_EQ(patch.tun.device, "BriselVPN");
    EXPECT_EQ(patch.tun.dnsHijack, std::vector<std::string>{"any:53"});
    EXPECT_EQ(patch.dns.enhancedMode, DnsMode::fakeIp);
    EXPECT_EQ(patch.dns.fakeIpFilter.size(), 2u);
    EXPECT_EQ(patch.dns.nameserverPolicy.size(), 3u);
    EXPECT_EQ(patch.dns.nameserver.size(), 2u);
    EXPECT_EQ(patch.dns.fallback.size(), 2u);
    // rfind with start position 0 is a prefix test: it gives 0 on a match at the front and npos
    // otherwise, without searching the rest of the text.
    for (const auto& resolver : patch.dns.fallback) {
        EXPECT_EQ(resolver.rfind("tls://", 0), 0u) << resolver;
    }
    EXPECT_EQ(patch.dns.fallbackFilter.domain.size(), 3u);
}

TEST(CoreOptionsTest, WritersUseDeclarationOrderAndCoreTexts) {
    const Json patch = PatchTandrelConfig{}.toJson();
    // Comparing the full key list catches a renamed, missing, extra or moved key. The extra
    // parentheses around the vector are needed because the macro would otherwise split its
    // arguments at the commas inside the braces.
    EXPECT_EQ(keysOf(patch), (std::vector<std::string>{"mixed-port",
                                                       "socks-port",
                                                       "port",
                                                       "redir-port",
                                                       "tproxy-port",
                                                       "mode",
                                                       "allow-lan",
                                                       "log-level",
                                                       "ipv6",
                                                       "find-process-mode",
                                                       "keep-alive-interval",
                                                       "unified-delay",
                                                       "tcp-concurrent",
                                                       "tun",
                                                       "dns",
                                                       "geox-url",
                                                       "geodata-loader",
                                                       "global-ua",
                                                       "external-controller",
                                                       "hosts",
                                                       "geo-auto-update",
                                                       "geo-update-interval",
                                                       "secret"}));
    EXPECT_EQ(keysOf(patch["tun"]), (std::vector<std::string>{"enable", "device", "auto-route", "stack",
                                                              "dns-hijack", "route-address"}));
    EXPECT_EQ(keysOf(patch["dns"]),
              (std::vector<std::string>{"enable", "listen", "prefer-h3", "use-hosts", "use-system-hosts",
                                        "respect-rules", "ipv6", "default-nameserver", "enhanced-mode",
                                        "fake-ip-range", "fake-ip-filter", "nameserver-policy", "nameserver",
                                        "fallback", "proxy-server-nameserver", "fallback-filter"}));
    EXPECT_EQ(keysOf(patch["dns"]["fallback-filter"]),
              (std::vector<std::string>{"geoip", "geoip-code", "geosite", "ipcidr", "domain"}));
    // The writer uses the spellings without a hyphen. The reader accepts these, as the round trip
    // of the defaults shows, and also the hyphenated ones used further down.
    EXPECT_EQ(keysOf(patch["geox-url"]), (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));
    EXPECT_EQ(patch["mode"], "rule");
    EXPECT_EQ(patch["log-level"], "error");
    // Enumerators are written as the core's own texts, not as their C++ names: fakeIp becomes
    // "fake-ip".
    EXPECT_EQ(patch["dns"]["enhanced-mode"], "fake-ip");
    EXPECT_EQ(patch["tun"]["stack"], "mixed");
    // A closed controller is written as an empty text, while an unset user agent is written as an
    // explicit null. In both cases the key stays in the document, which keeps the key list above
    // constant.
    EXPECT_EQ(patch["external-controller"], "");
    EXPECT_TRUE(patch["global-ua"].is_null());
}

// One row of the table below: a label for failure messages, the JSON to read, and whether fromJson
// must throw on it.
struct PatchCase {
    const char* name;
    const char* json;
    bool fails;
};

TEST(CoreOptionsTest, StrictAndTolerantReads) {
    // The port rows cover the int64 range. Its lower end is about -9.22e18, so -9.3e18 lies just
    // past it, and converting such a double to an integer is undefined in C++, so the reader has
    // to reject it first. The rows marked false are tolerated: an unknown find-process-mode, a bad
    // member inside tun or dns, and nulls.
    const std::vector<PatchCase> cases{
        {"mode outside its table", R"({"mode": "auto"})", true},
        {"log level outside its table", R"({"log-level": "verbose"})", true},
        {"port as a text", R"({"mixed-port": "7890"})", true},
        {"port beyond 64 bits", R"({"mixed-port": 1e300})", true},
        {"port below 64 bits", R"({"mixed-port": -9.3e18})", true},
        {"boolean as a number", R"({"allow-lan": 1})", true},
        {"tun not an object", R"({"tun": []})", true},
        {"dns not an object", R"({"dns": "x"})", true},
        {"geox-url not an object", R"({"geox-url": ["mmdb"]})", true},
        {"geox-url unknown key", R"({"geox-url": {"GEOIP": "u"}})", true},
        {"geox-url value not a text", R"({"geox-url": {"mmdb": 1}})", true},
        {"hosts value not a text", R"({"hosts": {"a": 1}})", true},
        {"external controller other text", R"({"external-controller": "0.0.0.0:9090"})", true},
        {"geodata loader other text", R"({"geodata-loader": "fast"})", true},
        {"find-process-mode other text", R"({"find-process-mode": "strict"})", false},
        {"tun with a bad stack", R"({"tun": {"stack": "lwip", "enable": true}})", false},
        {"dns with a bad list", R"({"dns": {"nameserver": [1]}})", false},
        {"nulls take defaults",
         R"({"mode": null, "tun": null, "dns": null, "geox-url": null, "hosts": null})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing stands outside both checks, so a typo in a row fails the test instead of passing
        // for a rejected config.
        const Json json = Json::parse(c.json);
        if (c.fails) {
            EXPECT_THROW(PatchTandrelConfig::fromJson(json), std::invalid_argument);
        } else {
            // This shows just that the input is accepted. The values that result from tolerated
            // input are checked in the tests that follow.
            EXPECT_NO_THROW(PatchTandrelConfig::fromJson(json));
        }
    }
}

TEST(CoreOptionsTest, TunAndDnsBlocksFallBackWhole) {
    // Both blocks mix valid members with one bad one: "lwip" is no known stack, and 5 is not a
    // text. A reader that kept the members it understood would leave "utun9" or enable set to true
    // behind, and the comparisons below would fail.
    const auto patch = PatchTandrelConfig::fromJson(Json::parse(R"({
        "mixed-port": 7000,
        "tun": {"enable": true, "device": "utun9", "stack": "lwip"},
        "dns": {"enable": false, "nameserver": ["https://a", 5]}
    })"));
    // The port next to the broken blocks is kept, so the reset stays within each block.
    EXPECT_EQ(patch.mixedPort, 7000);
    EXPECT_EQ(patch.tun, Tun{});
    EXPECT_FALSE(patch.tun.enable);
    EXPECT_EQ(patch.dns, Dns{});

    // A failure inside the fallback filter resets the whole DNS block.
    const auto filterBroken = PatchTandrelConfig::fromJson(
        Json::parse(R"({"dns": {"listen": "127.0.0.1:53", "fallback-filter": {"geoip": "yes"}}})"));
    // The listen value is valid by itself but is lost as well, because the text "yes" where the
    // filter wants a boolean fails the read of the whole enclosing block.
    EXPECT_EQ(filterBroken.dns, Dns{});

    // The counterpart with valid blocks: stored values replace the defaults, and members left out
    // keep theirs.
    const auto valid = PatchTandrelConfig::fromJson(Json::parse(
        R"({"tun": {"enable": true, "stack": "gvisor"}, "dns": {"enhanced-mode": "redir-host"}})"));
    EXPECT_TRUE(valid.tun.enable);
    EXPECT_EQ(valid.tun.stack, TunStack::gvisor);
    EXPECT_EQ(valid.dns.enhancedMode, DnsMode::redirHost);

    EXPECT_EQ(PatchTandrelConfig::fromJson(Json::parse(R"({"tun": null, "dns": null})")).tun, Tun{});
}

TEST(CoreOptionsTest, NumbersAndTexts) {
    const auto patch = PatchTandrelConfig::fromJson(
        Json::parse(R"({"mixed-port": 7890.9, "geo-update-interval": -3.7, "find-process-mode": "sometimes",
                        "external-controller": "127.0.0.1:9090", "global-ua": "ua/1"})"));
    // Fractions are cut toward zero, not rounded or floored: 7890.9 gives 7890, and -3.7 gives -3
    // where floor would give -4.
    EXPECT_EQ(patch.mixedPort, 7890);
    EXPECT_EQ(patch.geoUpdateInterval, -3);
    // An unknown text here selects always instead of throwing, unlike mode or log-level. "off" is
    // a known text and is read as such below.
    EXPECT_EQ(patch.findProcessMode, FindProcessMode::always);
    // The controller is an on/off state stored as a text: this exact text means open, an empty one
    // means close, and a different address is rejected in the table of strict reads.
    EXPECT_EQ(patch.externalController, ExternalControllerStatus::open);
    EXPECT_EQ(patch.globalUa, "ua/1");
    EXPECT_EQ(PatchTandrelConfig::fromJson(Json::parse(R"({"find-process-mode": "off"})")).findProcessMode,
              FindProcessMode::off);
    EXPECT_EQ(PatchTandrelConfig::fromJson(Json::parse(R"({"external-controller": ""})")).externalController,
              ExternalControllerStatus::close);
    EXPECT_EQ(PatchTandrelConfig::fromJson(Json::parse(R"({"global-ua": null})")).globalUa, std::nullopt);
}

TEST(CoreOptionsTest, GeoXUrlHoldsOnlyWhatWasStored) {
    // A stored geox-url replaces the four default entries and is not merged into them, so one
    // stored key leaves a map of size 1. The key "geo-ip" is read as GEOIP and comes back out as
    // "geoip".
    const auto single = PatchTandrelConfig::fromJson(Json::parse(R"({"geox-url": {"geo-ip": "https://g"}})"));
    // ASSERT stops the test here on a wrong size, before the result of find is dereferenced.
    ASSERT_EQ(single.geoXUrl.size(), 1u);
    EXPECT_EQ(*single.geoXUrl.find(GeoResource::GEOIP), "https://g");
    EXPECT_EQ(single.toJson()["geox-url"], Json::parse(R"({"geoip": "https://g"})"));

    // An empty object is a stored, empty map. That differs from a missing or null geox-url, which
    // brings back the four defaults.
    const auto empty = PatchTandrelConfig::fromJson(Json::parse(R"({"geox-url": {}})"));
    EXPECT_TRUE(empty.geoXUrl.empty());

    // Written in the map's own order.
    const auto ordered = PatchTandrelConfig::fromJson(
        Json::parse(R"({"geox-url": {"geo-site": "s", "mmdb": "m", "asn": "a"}})"));
    // The order follows the input, not the declaration order seen in the defaults, where mmdb
    // comes first.
    EXPECT_EQ(keysOf(ordered.toJson()["geox-url"]), (std::vector<std::string>{"geosite", "mmdb", "asn"}));
}

TEST(CoreOptionsTest, RealTunAlwaysRoutesItself) {
    // Apart from autoRoute, the fields are set away from their defaults, so a getRealTun that
    // rebuilt the record and dropped one of them would be noticed.
    const Tun tun = Tun{}.copyWith({.enable = true,
                                    .device = "dev0",
                                    .autoRoute = false,
                                    .stack = TunStack::system,
                                    .dnsHijack = std::vector<std::string>{"1.1.1.1:53"},
                                    .routeAddress = std::vector<std::string>{"10.0.0.0/8", "fd00::/8"}});
    // Looping over enumValues makes the test independent of the mode: autoRoute turns from false
    // to true and the two stored routes are cleared for each value, while the other four fields
    // pass through.
    for (RouteMode mode : enumValues<RouteMode>()) {
        const Tun real = tun.getRealTun(mode);
        EXPECT_TRUE(real.autoRoute);
        EXPECT_TRUE(real.routeAddress.empty());
        EXPECT_TRUE(real.enable);
        EXPECT_EQ(real.device, "dev0");
        EXPECT_EQ(real.stack, TunStack::system);
        EXPECT_EQ(real.dnsHijack, std::vector<std::string>{"1.1.1.1:53"});
    }
}

TEST(CoreOptionsTest, EqualityMapsByContentListsInOrder) {
    const auto a = PatchTandrelConfig::fromJson(Json::parse(R"({"hosts": {"a": "1", "b": "2"}})"));
    const auto b = PatchTandrelConfig::fromJson(Json::parse(R"({"hosts": {"b": "2", "a": "1"}})"));
    EXPECT_EQ(a, b);
    // Since map order does not count for equality, the hash must not depend on it either, or two
    // equal configs could land in different buckets.
    EXPECT_EQ(std::hash<PatchTandrelConfig>{}(a), std::hash<PatchTandrelConfig>{}(b));
    // The written order is the stored one.
    EXPECT_EQ(keysOf(b.toJson()["hosts"]), (std::vector<std::string>{"b", "a"}));

    const auto c = PatchTandrelConfig::fromJson(Json::parse(R"({"tun": {"dns-hijack": ["x", "y"]}})"));
    const auto d = PatchTandrelConfig::fromJson(Json::parse(R"({"tun": {"dns-hijack": ["y", "x"]}})"));
    // Lists are different: swapping two entries makes the configs unequal.
    EXPECT_NE(c, d);
}

TEST(CoreOptionsTest, CopyWithTellsOmittedFromCleared) {
    const PatchTandrelConfig base =
        PatchTandrelConfig{}.copyWith({.globalUa = std::optional<std::string>("ua")});
    EXPECT_EQ(base.globalUa, "ua");
    // A field left out of the copyWith argument keeps its current value, so changing the port
    // leaves the user agent alone.
    EXPECT_EQ(base.copyWith({.mixedPort = 8000}).globalUa, "ua");
    EXPECT_EQ(base.copyWith({.mixedPort = 8000}).mixedPort, 8000);
    // Clearing takes two levels: in_place builds a Given that is present but holds nullopt. An
    // absent Given would mean "keep the old value".
    const auto cleared =
        base.copyWith({.globalUa = Given<std::optional<std::string>>(std::in_place, std::nullopt)});
    EXPECT_EQ(cleared.globalUa, std::nullopt);

    // withTun passes the current block to the function and puts the returned one into a new
    // config, leaving dns as it was. withDns and withFallbackFilter nest the same way, so an inner
    // field can be changed without spelling out its parents.
    const auto edited = base.withTun([](const Tun& t) { return t.copyWith({.enable = true}); });
    EXPECT_TRUE(edited.tun.enable);
    EXPECT_EQ(edited.dns, base.dns);
    const auto dnsEdited = base.withDns([](const Dns& d) {
        return d.withFallbackFilter([](const FallbackFilter& f) { return f.copyWith({.geoip = false}); });
    });
    EXPECT_FALSE(dnsEdited.dns.fallbackFilter.geoip);
    EXPECT_EQ(dnsEdited.tun, base.tun);
}

TEST(CoreOptionsTest, TextFormListsFieldsInOrder) {
    const std::string text = Tun{}.toString();
    // Texts appear without quotes, lists in brackets, and enum values with their type name in
    // front.
    EXPECT_EQ(text,
              "Tun(enable: false, device: BriselVPN, autoRoute: false, stack: TunStack.mixed, "
              "dnsHijack: [any:53], routeAddress: [])");
    // Just the start of the long text is compared, so later fields can change without touching
    // this test.
    EXPECT_EQ(PatchTandrelConfig{}.toString().rfind("PatchTandrelConfig(mixedPort: 7890, socksPort: 0", 0),
              0u);
}

}  // namespace
}  // namespace brisel
