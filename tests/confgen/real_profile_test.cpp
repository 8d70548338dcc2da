/*
 * Checks the configuration that makeRealProfile builds from a raw profile and the user's settings.
 * stateFor joins the two, a test changes the fields it is about, and generate builds the YAML text
 * and parses it back, so values and key order are compared instead of layout. Keys of the profile
 * keep their places, the user's settings overwrite values, and absent keys are appended in a fixed
 * order. makeRealProfileTask does the same work as a task and reports failures as TaskError.
 */
#include "app/tasks/real_profile.h"

#include "app/common/string_ext.h"
#include "app/common/tasks/task.h"
#include "tests/confgen/yaml_to_json.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brisel {
namespace {

using test::parseYaml;

// The settings each state starts from. The non-zero ports differ, so a mix-up shows; global-ua is
// null, so the default agent applies; hosts and nameserver-policy hold both a list with mixed
// separators and a single address.
PatchTandrelConfig userPatch() {
    return PatchTandrelConfig::fromJson(Json::parse(R"({
        "mixed-port": 7891, "socks-port": 7892, "port": 7893, "redir-port": 0, "tproxy-port": 0,
        "mode": "global", "log-level": "info", "global-ua": null,
        "tun": {"enable": true, "device": "Brisel", "stack": "gvisor", "dns-hijack": ["any:53"],
                "route-address": [], "auto-route": true},
        "dns": {"enable": true, "nameserver": ["https://a.example/dns-query"],
                "nameserver-policy": {"+.corp.example": "10.0.0.1, 10.0.0.2;10.0.0.3", "one.example": "1.1.1.1"}},
        "hosts": {"router.lan": "192.168.1.1", "multi.example": "10.0.0.1, 10.0.0.2;10.0.0.3",
                  "padded.example": " 10.0.0.9 "}
    })"));
}

// The folder and id 42 reappear in the provider paths. Both DNS switches start off, so a test
// turns on just what it needs.
MakeRealProfileState stateFor(Json rawConfig) {
    MakeRealProfileState state;
    state.profilesPath = "/home/u/profiles";
    state.profileId = 42;
    state.rawConfig = std::move(rawConfig);
    state.realPatchConfig = userPatch();
    state.overrideDns = false;
    state.appendSystemDns = false;
    state.defaultUA = "Brisel/1.0";
    return state;
}

// The generated text, read back.
Json generate(const MakeRealProfileState& state) { return parseYaml(makeRealProfile(state).text); }

// Keys come in iteration order, so comparing two results checks order as well as presence. This
// relies on Json keeping insertion order.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// The order in which keys are appended to a profile that lacks them. "rules" follows at the end,
// and "proxy-groups" comes just before it when there are custom groups. Moving a key in the
// generator means moving it here.
const std::vector<std::string> kGeneratedKeys = {"external-controller",
                                                 "secret",
                                                 "external-ui",
                                                 "interface-name",
                                                 "external-ui-url",
                                                 "tcp-concurrent",
                                                 "unified-delay",
                                                 "ipv6",
                                                 "log-level",
                                                 "port",
                                                 "socks-port",
                                                 "keep-alive-interval",
                                                 "mixed-port",
                                                 "redir-port",
                                                 "tproxy-port",
                                                 "find-process-mode",
                                                 "allow-lan",
                                                 "mode",
                                                 "tun",
                                                 "geodata-loader",
                                                 "profile",
                                                 "geox-url",
                                                 "global-ua",
                                                 "hosts",
                                                 "dns"};

// The controller's secret reaches the core only while the controller is open.
TEST(RealProfile, ControllerSecretOnlyWhileOpen) {
    MakeRealProfileState state = stateFor(Json::object());
    state.realPatchConfig.secret = "0123456789abcdef0123456789abcdef";
    state.realPatchConfig.externalController = ExternalControllerStatus::close;
    const Json closed = generate(state);
    // A closed controller still gets both keys, as empty texts, even though a secret is set in the
    // state.
    EXPECT_EQ(closed["external-controller"], "");
    EXPECT_EQ(closed["secret"], "");
    state.realPatchConfig.externalController = ExternalControllerStatus::open;
    const Json open = generate(state);
    EXPECT_EQ(open["external-controller"], "127.0.0.1:9090");
    EXPECT_EQ(open["secret"], "0123456789abcdef0123456789abcdef");
}

TEST(RealProfile, EmptyProfileGetsEveryKeyInOrder) {
    const Json out = generate(stateFor(Json::object()));
    std::vector<std::string> expected = kGeneratedKeys;
    expected.push_back("rules");
    EXPECT_EQ(keysOf(out), expected);
    EXPECT_EQ(out["port"], 7893);
    EXPECT_EQ(out["socks-port"], 7892);
    EXPECT_EQ(out["mixed-port"], 7891);
    EXPECT_EQ(out["mode"], "global");
    EXPECT_EQ(out["external-controller"], "");
    // The patch holds null here, so the state's defaultUA is used.
    EXPECT_EQ(out["global-ua"], "Brisel/1.0");
    EXPECT_EQ(out["profile"], Json({{"store-selected", false}}));
    EXPECT_EQ(out["rules"], Json::array());
    EXPECT_EQ(keysOf(out["geox-url"]), (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));

    MakeRealProfileState withGroups = stateFor(Json::object());
    withGroups.proxyGroups = {
        ProxyGroup::fromJson(Json::parse(R"({"id": 7, "name": "Mine", "type": "url-test",
                                                                    "proxies": ["a"]})"))};
    const Json grouped = generate(withGroups);
    // end() - 1 is the position of "rules", so the new key is expected between "dns" and "rules".
    expected.insert(expected.end() - 1, "proxy-groups");
    EXPECT_EQ(keysOf(grouped), expected);
    EXPECT_EQ(grouped["proxy-groups"][0]["type"], "url-test");
    EXPECT_EQ(grouped["proxy-groups"][0]["name"], "Mine");
}

TEST(RealProfile, ProfileKeysKeepTheirPlace) {
    const Json raw = Json::parse(R"({"rules": ["MATCH,DIRECT"], "mode": "rule", "proxies": [],
        "port": 1, "tun": {"mtu": 9000, "enable": false}, "profile": {"store-fake-ip": true}})");
    const Json out = generate(stateFor(raw));
    const auto keys = keysOf(out);
    // The profile's six keys come first in their own order, even where the value is replaced: port
    // goes from 1 to 7893 without moving. Generated keys it lacks follow them.
    EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 6)),
              (std::vector<std::string>{"rules", "mode", "proxies", "port", "tun", "profile"}));
    EXPECT_EQ(out["mode"], "global");
    EXPECT_EQ(out["port"], 7893);
    // tun is merged key by key. mtu, which only the profile has, stays first and enable stays
    // second. The absent keys follow in the config type's order, with dns-hijack before stack,
    // unlike the text in userPatch.
    EXPECT_EQ(keysOf(out["tun"]), (std::vector<std::string>{"mtu", "enable", "device", "dns-hijack", "stack",
                                                            "route-address", "auto-route"}));
    EXPECT_EQ(out["tun"]["mtu"], 9000);
    EXPECT_EQ(out["tun"]["stack"], "gvisor");
    EXPECT_EQ(out["profile"], Json({{"store-fake-ip", true}, {"store-selected", false}}));
}

TEST(RealProfile, HostsAreSplitAndMerged) {
    const Json out =
        generate(stateFor(Json::parse(R"({"hosts": {"router.lan": "10.9.9.9", "keep.lan": "1.2.3.4"}})")));
    // router.lan is in both maps and the user's address wins, while keep.lan stays because only
    // the profile has it. padded.example keeps its spaces, since a value without separators is not
    // trimmed.
    EXPECT_EQ(out["hosts"], Json::parse(R"({"router.lan": "192.168.1.1", "keep.lan": "1.2.3.4",
        "multi.example": ["10.0.0.1", "10.0.0.2", "10.0.0.3"], "padded.example": " 10.0.0.9 "})"));
}

TEST(RealProfile, SplitRule) {
    EXPECT_EQ(splitHostValue("a, b;c"), Json::array({"a", "b", "c"}));
    // Both separators count, pieces are trimmed and empty ones are dropped, which leaves two here.
    EXPECT_EQ(splitHostValue("a,,;; b"), Json::array({"a", "b"}));
    EXPECT_EQ(splitHostValue("one"), "one");
    EXPECT_EQ(splitHostValue(" one "), " one ");
    EXPECT_EQ(splitHostValue(""), "");
    // There are separators but no pieces, so the text comes back unchanged instead of as an empty
    // list.
    EXPECT_EQ(splitHostValue(", ;"), ", ;");
}

TEST(RealProfile, DnsChoice) {
    const Json userNs = Json::array({"https://a.example/dns-query"});
    const Json withSystem = Json::array({"https://a.example/dns-query", "system://"});
    const Json profileDns = Json::parse(R"({"enable": true, "nameserver": ["223.5.5.5"], "ipv6": true})");
    struct Case {
        const char* name;
        Json raw;
        bool overrideDns;
        bool appendSystemDns;
        Json nameserver;
        bool profileBlockKept;
    };
    const std::vector<Case> cases = {
        {"profile DNS on, no override", Json{{"dns", profileDns}}, false, false, Json::array({"223.5.5.5"}),
         true},
        {"profile DNS on, override", Json{{"dns", profileDns}}, true, false, userNs, false},
        {"enable given as a text", Json::parse(R"({"dns": {"enable": "true"}})"), false, false, withSystem,
         false},
        {"profile DNS off", Json::parse(R"({"dns": {"enable": false}})"), false, false, withSystem, false},
        {"no DNS block", Json::object(), false, false, withSystem, false},
        {"system DNS appended to the profile's block", Json{{"dns", profileDns}}, false, true,
         Json::array({"223.5.5.5", "system://"}), false},
        {"system DNS appended once", Json::object(), false, true, withSystem, false},
        {"override with system DNS", Json{{"dns", profileDns}}, true, true, withSystem, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRealProfileState state = stateFor(c.raw);
        state.overrideDns = c.overrideDns;
        state.appendSystemDns = c.appendSystemDns;
        const Json dns = generate(state)["dns"];
        EXPECT_EQ(dns["nameserver"], c.nameserver);
        // The appended case fits neither branch: it is the profile's block with one more name
        // server, so it equals neither the original nor the user's. The std::string makes the test
        // compare characters, not pointers.
        if (c.profileBlockKept) {
            EXPECT_EQ(dns, profileDns);
        } else if (c.name != std::string("system DNS appended to the profile's block")) {
            // Among the inputs only profileDns turns ipv6 on, so a true value would mean that its
            // keys were merged into the user's block.
            EXPECT_FALSE(dns.contains("ipv6") && dns["ipv6"] == true);
            EXPECT_EQ(dns["nameserver-policy"], Json::parse(R"({"+.corp.example": ["10.0.0.1", "10.0.0.2",
                "10.0.0.3"], "one.example": "1.1.1.1"})"));
            EXPECT_EQ(keysOf(dns), keysOf(userPatch().toJson()["dns"]));
        }
    }
}

// The user's own name servers already hold "system://": it is not added again.
TEST(RealProfile, SystemDnsIsNotAddedTwice) {
    MakeRealProfileState state = stateFor(Json::parse(R"({"dns": {"enable": false}})"));
    Json patch = state.realPatchConfig.toJson();
    patch["dns"]["nameserver"] = Json::array({"system://", "https://a.example/dns-query"});
    state.realPatchConfig = PatchTandrelConfig::fromJson(patch);
    for (const bool append : {false, true}) {
        state.appendSystemDns = append;
        EXPECT_EQ(generate(state)["dns"]["nameserver"],
                  Json::array({"system://", "https://a.example/dns-query"}));
    }
}

TEST(RealProfile, ProviderPaths) {
    const std::string url = "https://sub.example.org/list?token=abc&flag=1";
    // "remote", "same" and "ads" are http providers with a URL and get a generated path. "local"
    // is a file and "nourl" has no URL to derive a name from, so both keep their own.
    Json raw = Json::parse(R"({
        "proxy-providers": {
            "remote": {"type": "http", "url": "URL", "path": "./old.yaml", "interval": 3600},
            "same": {"type": "http", "url": "URL"},
            "local": {"type": "file", "path": "./local.yaml"},
            "nourl": {"type": "http", "path": "./keep.yaml"}
        },
        "rule-providers": {"ads": {"type": "http", "behavior": "domain", "url": "URL"}}
    })");
    for (auto* entry : {&raw["proxy-providers"]["remote"], &raw["proxy-providers"]["same"],
                        &raw["rule-providers"]["ads"]}) {
        (*entry)["url"] = url;
    }
    const Json out = generate(stateFor(raw));
    // The file is named by the MD5 of the URL, which keeps characters such as / and ? out of the
    // name. The folder comes from the profile id and the provider kind, so two proxy providers
    // with one URL share a file, while a rule provider with that URL gets another.
    const std::string digest = StringExtension::toMd5(url);
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(out["proxy-providers"]["remote"]["path"], "/home/u/profiles/providers/42/proxies/" + digest);
    EXPECT_EQ(out["proxy-providers"]["same"]["path"], out["proxy-providers"]["remote"]["path"]);
    EXPECT_EQ(out["proxy-providers"]["local"]["path"], "./local.yaml");
    EXPECT_EQ(out["proxy-providers"]["nourl"]["path"], "./keep.yaml");
    EXPECT_EQ(out["rule-providers"]["ads"]["path"], "/home/u/profiles/providers/42/rules/" + digest);
    // An existing path is replaced where it stands, before interval.
    EXPECT_EQ(keysOf(out["proxy-providers"]["remote"]),
              (std::vector<std::string>{"type", "url", "path", "interval"}));
}

Rule rule(const std::string& text) { return Rule::parse(text, 1); }

TEST(RealProfile, RuleLists) {
    const Json raw =
        Json::parse(R"({"rules": ["DOMAIN,a.example,DIRECT", "MATCH,Proxy", "GEOIP,CN,DIRECT"]})");
    struct Case {
        const char* name;
        std::vector<Rule> custom;
        std::vector<Rule> added;
        Json raw;
        Json rules;
    };
    // Custom rules replace all others, including added ones. Added rules go before the profile's
    // in their given order. If the target of an added rule is "match" in upper or lower case, it
    // becomes the target of the profile's last MATCH rule: "DOMAIN,x.example,match" turns into
    // "DOMAIN,x.example,Last". Without such a rule the target stays as written.
    const std::vector<Case> cases = {
        {"profile rules only", {}, {}, raw, raw["rules"]},
        {"custom rules replace",
         {rule("DOMAIN-SUFFIX,c.example,REJECT")},
         {rule("DOMAIN,x.example,DIRECT")},
         raw,
         Json::array({"DOMAIN-SUFFIX,c.example,REJECT"})},
        {"added rules first",
         {},
         {rule("DOMAIN,x.example,DIRECT"), rule("IP-CIDR,10.0.0.0/8,DIRECT,no-resolve")},
         raw,
         Json::array({"DOMAIN,x.example,DIRECT", "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve",
                      "DOMAIN,a.example,DIRECT", "MATCH,Proxy", "GEOIP,CN,DIRECT"})},
        {"match target taken from the profile",
         {},
         {rule("DOMAIN,x.example,match"), rule("DOMAIN,y.example,MATCH")},
         Json::parse(
             R"({"rules": ["MATCH,First", "DOMAIN,a.example,DIRECT", "MATCH,Last", "GEOIP,CN,DIRECT"]})"),
         Json::array({"DOMAIN,x.example,Last", "DOMAIN,y.example,Last", "MATCH,First",
                      "DOMAIN,a.example,DIRECT", "MATCH,Last", "GEOIP,CN,DIRECT"})},
        {"no MATCH rule in the profile",
         {},
         {rule("DOMAIN,x.example,match")},
         Json::parse(R"({"rules": ["DOMAIN,a.example,DIRECT"]})"),
         Json::array({"DOMAIN,x.example,match", "DOMAIN,a.example,DIRECT"})},
        {"no profile rules",
         {},
         {rule("DOMAIN,x.example,Match")},
         Json::object(),
         Json::array({"DOMAIN,x.example,Match"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRealProfileState state = stateFor(c.raw);
        state.rules = c.custom;
        state.addedRules = c.added;
        EXPECT_EQ(generate(state)["rules"], c.rules);
    }
}

TEST(RealProfile, CustomGroupsReplaceTheProfilesOnlyWhenGiven) {
    const Json raw =
        Json::parse(R"({"proxy-groups": [{"name": "Profile", "type": "select", "proxies": ["a"]}]})");
    EXPECT_EQ(generate(stateFor(raw))["proxy-groups"], raw["proxy-groups"]);
    MakeRealProfileState state = stateFor(raw);
    state.proxyGroups = {
        ProxyGroup::fromJson(Json::parse(R"({"id": 1, "name": "Mine", "type": "select"})")),
        ProxyGroup::fromJson(Json::parse(R"({"id": 2, "name": "Two", "type": "fallback"})"))};
    const Json groups = generate(state)["proxy-groups"];
    // Custom groups replace the profile's list as a whole, so there are two entries and not three.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], state.proxyGroups[0].toJson());
    EXPECT_EQ(groups[1]["name"], "Two");
}

TEST(RealProfile, UserAgentAndSnifferPorts) {
    MakeRealProfileState state = stateFor(Json::parse(R"({"sniffer": {"enable": true, "sniff": {
        "HTTP": {"ports": [80, "8080-8880"]}, "TLS": {"ports": [443]}, "QUIC": {"other": 1}, "X": "text"}}})"));
    Json patch = state.realPatchConfig.toJson();
    // An empty text counts as a value and is kept; only null is replaced by the default agent.
    patch["global-ua"] = "";
    state.realPatchConfig = PatchTandrelConfig::fromJson(patch);
    const Json out = generate(state);
    EXPECT_EQ(out["global-ua"], "");
    // Port numbers become texts, like the range beside them. An entry without ports, such as QUIC,
    // or one that is not a map, such as X, passes through unchanged.
    EXPECT_EQ(out["sniffer"]["sniff"], Json::parse(R"({"HTTP": {"ports": ["80", "8080-8880"]},
        "TLS": {"ports": ["443"]}, "QUIC": {"other": 1}, "X": "text"})"));
}

TEST(RealProfile, EqualInputGivesEqualTextAndDigest) {
    std::ifstream file(brisel::test::sourceFile("/tests/fixtures/profiles/awkward.yaml"));
    std::stringstream source;
    source << file.rdbuf();
    MakeRealProfileState state = stateFor(parseYaml(source.str()));
    // The added rule and the system DNS send the input through more steps, so an unstable result
    // in one of them would show as differing texts.
    state.addedRules = {rule("DOMAIN,x.example,MATCH")};
    state.appendSystemDns = true;
    const RealProfile first = makeRealProfile(state);
    const RealProfile second = makeRealProfileTask(state).result();
    EXPECT_EQ(first.text, second.text);
    EXPECT_EQ(first.md5, second.md5);
    EXPECT_EQ(first.md5, StringExtension::toMd5(first.text));
    EXPECT_EQ(StringExtension::toMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StringExtension::toMd5("香港"), "aa8f3faa64ff47b0ce9a76682bde924c");

    const Json out = parseYaml(first.text);
    EXPECT_EQ(out["rules"][0], "DOMAIN,x.example,Proxy");
    EXPECT_EQ(out["proxies"], state.rawConfig["proxies"]);  // awkward names survive
    EXPECT_EQ(out["hosts"]["multi.example"], Json::array({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(out["sniffer"]["sniff"]["TLS"]["ports"], Json::array({"443", "8443"}));

    MakeRealProfileState changed = state;
    // The id is part of the provider folders, as in providers/42, so another id must change the
    // text and with it the digest.
    changed.profileId = 43;
    EXPECT_NE(makeRealProfile(changed).md5, first.md5);
}

TEST(RealProfile, ValuesOfTheWrongKindFailTheTask) {
    struct Case {
        const char* raw;
        bool appendSystemDns;
        std::vector<Rule> added;
    };
    const std::vector<Case> cases = {
        {R"({"tun": ["x"]})", false, {}},
        {R"({"profile": 1})", false, {}},
        {R"({"hosts": "a"})", false, {}},
        {R"({"dns": []})", false, {}},
        {R"({"sniffer": {"sniff": [1]}})", false, {}},
        {R"({"proxy-providers": {"p": "text"}})", false, {}},
        {R"({"proxy-providers": {"p": {"type": "http", "url": 5}}})", false, {}},
        {R"({"rule-providers": []})", false, {}},
        {R"({"rules": ["DOMAIN,a,DIRECT", 7]})", false, {}},
        {R"({"dns": {"enable": true, "nameserver": "1.1.1.1"}})", true, {}},
        {R"({"rules": ["MATCH"]})", false, {Rule::parse("DOMAIN,x.example,MATCH", 1)}},
        {R"([1, 2])", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        MakeRealProfileState state = stateFor(Json::parse(c.raw));
        state.appendSystemDns = c.appendSystemDns;
        state.addedRules = c.added;
        EXPECT_THROW(makeRealProfileTask(state).result(), TaskError);
    }
}

}  // namespace
}  // namespace brisel
