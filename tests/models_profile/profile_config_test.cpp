/*
 * Exercises reading a whole configuration profile into typed parts and writing it out again. A
 * YAML fixture is first converted to JSON by the local toJson() helper, then passed to
 * TandrelConfig::fromJson(), which fills proxies, groups, providers and rules and hands out new
 * ids. The tests cover awkward names, id order, failure of any single part, the derived map from
 * name to type, and the write order of keys. Ids take part in equality, so two reads of a profile
 * with rules or groups are not equal.
 */
#include "app/models/profile_config.h"

#include "tests/support/build_paths.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace brisel {
namespace {

// The awkward profile as the core reports it: plain scalars that read as
// numbers or booleans become JSON numbers and booleans, quoted ones texts.
Json toJson(const YAML::Node& node) {
    switch (node.Type()) {
        case YAML::NodeType::Map: {
            // Starts as an object rather than a default value, so an empty map becomes {} and not
            // null. The sequence case does the same with [].
            Json out = Json::object();
            for (const auto& item : node) {
                // JSON keys are text, so a YAML key that looks like a number is taken as its text.
                out[item.first.as<std::string>()] = toJson(item.second);
            }
            return out;
        }
        case YAML::NodeType::Sequence: {
            Json out = Json::array();
            for (const auto& item : node) {
                out.push_back(toJson(item));
            }
            return out;
        }
        case YAML::NodeType::Scalar: {
            const std::string text = node.Scalar();
            // yaml-cpp gives plain, untagged scalars the tag "?", while quoted ones get another.
            // Without this check a quoted "123" would turn into a number and then fail where a
            // name must be text.
            if (node.Tag() == "?") {
                std::int64_t number = 0;
                bool flag = false;
                // Whole numbers are tried before booleans. A scalar that is neither, such as a
                // plain 1.5, falls through and stays text.
                if (YAML::convert<std::int64_t>::decode(node, number)) {
                    return number;
                }
                if (YAML::convert<bool>::decode(node, flag)) {
                    return flag;
                }
            }
            return text;
        }
        default:
            // YAML nulls end up here and become JSON null.
            return nullptr;
    }
}

Json awkwardProfile() {
    return toJson(YAML::LoadFile(brisel::test::sourceFile("/tests/fixtures/profiles/awkward.yaml")));
}

TEST(TandrelConfigRead, ReadsTheAwkwardProfile) {
    const TandrelConfig config = TandrelConfig::fromJson(awkwardProfile());
    ASSERT_EQ(config.proxies.size(), 5u);
    // Names must survive byte for byte: non-ASCII characters, quotes, backslashes and the leading
    // blank two lines below are all kept. The escapes keep the expected bytes independent of the
    // source file's encoding.
    EXPECT_EQ(config.proxies[0].name, "\xF0\x9F\x87\xAD\xF0\x9F\x87\xB0 \xE9\xA6\x99\xE6\xB8\xAF 01 | IPLC");
    EXPECT_EQ(config.proxies[1].name, "quote \" and back\\slash");
    EXPECT_EQ(config.proxies[2].name, " leading blank");
    EXPECT_EQ(config.proxies[3].name, "123");
    EXPECT_EQ(config.proxies[4].name, "multi line");
    EXPECT_EQ(config.proxies[3].type, "socks5");

    ASSERT_EQ(config.proxyGroups.size(), 5u);
    EXPECT_EQ(config.proxyGroups[1].type, GroupType::URLTest);
    EXPECT_EQ(config.proxyGroups[1].use, std::vector<std::string>{"remote"});
    EXPECT_EQ(config.proxyGroups[1].interval, 300);
    EXPECT_EQ(config.proxyGroups[4].type, GroupType::Relay);
    // Groups that are given no id in the profile receive different ones.
    EXPECT_NE(config.proxyGroups[0].id, config.proxyGroups[1].id);

    // Providers and sub-rules are reduced to the keys of their maps, in document order.
    EXPECT_EQ(config.proxyProviders, (std::vector<std::string>{"remote", "local"}));
    EXPECT_EQ(config.ruleProviders, std::vector<std::string>{"ads"});
    EXPECT_EQ(config.subRules, std::vector<std::string>{"sub1"});

    ASSERT_EQ(config.rules.size(), 12u);
    EXPECT_EQ(config.rules[0].content, "srcdn.example.com");
    // The content itself contains commas, so the split has to respect the brackets: the whole
    // nested expression is one part and "sub1" is the part after it.
    EXPECT_EQ(config.rules[5].ruleAction, RuleAction::SUB_RULE);
    EXPECT_EQ(config.rules[5].content, "(OR,((NETWORK,TCP),(NETWORK,UDP)))");
    EXPECT_EQ(config.rules[5].subRule, "sub1");
    // Reading does not derive this map; withBuiltProxyTypeMap() does that as a separate step.
    EXPECT_TRUE(config.proxyTypeMap.empty());
}

TEST(TandrelConfigRead, EachReadGivesNewIds) {
    const Json json = awkwardProfile();
    // The same JSON is unequal to itself when read twice, because the generated ids differ. An
    // empty object has nothing that needs an id, so it equals a default config.
    EXPECT_NE(TandrelConfig::fromJson(json), TandrelConfig::fromJson(json));
    const Json empty = Json::object();
    EXPECT_EQ(TandrelConfig::fromJson(empty), TandrelConfig{});
}

// The rules of one read get distinct ids, increasing in list order, after
// every id made before the read.
TEST(TandrelConfigRead, RulesGetIncreasingIds) {
    Json rules = Json::array();
    for (int i = 0; i < 5000; ++i) {
        rules.push_back("DOMAIN,host" + std::to_string(i) + ".example.com,DIRECT");
    }
    // Parsed before the list to mark the lowest id the batch may start from; the first pass of the
    // loop compares against it.
    const std::int64_t before = Rule::parse("MATCH,DIRECT").id;
    const TandrelConfig config = TandrelConfig::fromJson(Json{{"rules", rules}});
    ASSERT_EQ(config.rules.size(), 5000u);
    std::int64_t last = before;
    for (std::size_t i = 0; i < config.rules.size(); ++i) {
        // A strict increase from one rule to the next proves order and distinctness together,
        // without collecting the ids.
        EXPECT_GT(config.rules[i].id, last);
        EXPECT_EQ(config.rules[i].rawValue(), rules[i].get<std::string>());
        last = config.rules[i].id;
    }
    // The generator has to be past the whole batch afterwards, or a rule added later could share
    // an id with one of these.
    EXPECT_GT(Rule::parse("MATCH,DIRECT").id, last);
}

TEST(TandrelConfigRead, AnyFailingPartFailsTheWhole) {
    // Each text has one fault, and nothing is skipped or converted: "MATCH" lacks a target, 42 is
    // not text, and the interval "300" is not read as a number. The last one is an array where an
    // object is needed.
    for (const char* bad : {
             R"({"proxy-groups": [{"name": "G", "type": "Selector"}]})",  // core name, not the config word
             R"({"proxy-groups": [{"name": "G", "type": "SELECT"}]})",
             R"({"proxy-groups": [{"name": "G"}]})",
             R"({"proxy-groups": [{"type": "select"}]})",
             R"({"proxy-groups": [{"name": "G", "type": "select", "proxies": ["a", 1]}]})",
             R"({"proxy-groups": [{"name": "G", "type": "select", "interval": "300"}]})",
             R"({"proxy-groups": {}})",
             R"({"rules": ["MATCH"]})",
             R"({"rules": [42]})",
             R"({"proxies": [{"name": "a"}]})",
             R"({"proxies": [{"name": "a", "type": 1}]})",
             R"({"proxy-providers": ["a"]})",
             R"({"proxyTypeMap": {"a": 1}})",
             R"([])",
         }) {
        // Accepts any standard exception, since what matters here is that no partly filled config
        // comes back.
        EXPECT_THROW(TandrelConfig::fromJson(Json::parse(bad)), std::exception) << bad;
    }
}

TEST(TandrelConfigTypeMap, GroupsOverrideProxiesOfTheSameName) {
    // "Auto" names both a proxy and a group, and the stored map holds an entry that matches
    // neither.
    const TandrelConfig config = TandrelConfig::fromJson(Json::parse(R"({
        "proxies": [{"name": "a", "type": "ss"}, {"name": "Auto", "type": "vmess"}],
        "proxy-groups": [{"name": "Auto", "type": "url-test"}, {"name": "P", "type": "select"}],
        "proxyTypeMap": {"stale": "x"}})"));
    // The map is rebuilt from scratch, so "stale" disappears. Proxies go in first and groups after
    // them: "Auto" keeps its second place but its value changes from "vmess" to "url-test".
    const auto built = config.withBuiltProxyTypeMap();
    EXPECT_EQ(built.proxyTypeMap,
              (OrderedMap<std::string, std::string>{{"a", "ss"}, {"Auto", "url-test"}, {"P", "select"}}));
    EXPECT_EQ(built.toJson()["proxyTypeMap"].dump(), R"({"a":"ss","Auto":"url-test","P":"select"})");
}

TEST(TandrelConfigWrite, WritesSevenKeysInOrder) {
    const TandrelConfig config = TandrelConfig::fromJson(awkwardProfile());
    // Held in a variable because items() refers to the object it walks over, which must outlive
    // the loop.
    const Json json = config.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"proxy-groups", "rules", "proxies", "proxy-providers",
                                              "rule-providers", "sub-rules", "proxyTypeMap"}));
    EXPECT_EQ(config.toJson()["proxy-providers"].dump(), R"(["remote","local"])");
    // Rules are read as text lines but written as objects with named fields.
    EXPECT_EQ(config.toJson()["rules"][6]["ruleProvider"], "ads");
}

TEST(ProxyGroupJson, WritesAll22KeysAndReadsBack) {
    // The input keys are out of order and the id is fractional. Writing restores the fixed order,
    // truncates 5.7 to 5 and spells out every unset field as null, which reads back as unset.
    const ProxyGroup group = ProxyGroup::fromJson(Json::parse(
        R"({"id": 5.7, "name": "Auto", "type": "url-test", "proxies": ["a"], "disable-udp": true,
            "max-failed-times": 3, "profileId": 9, "order": "a0"})"));
    EXPECT_EQ(group.id, 5);
    EXPECT_EQ(group.profileId, 9);
    EXPECT_EQ(
        group.toJson().dump(),
        R"({"profileId":9,"id":5,"name":"Auto","type":"url-test","proxies":["a"],"use":null,)"
        R"("interval":null,"lazy":null,"disable-udp":true,"url":null,"timeout":null,"max-failed-times":3,)"
        R"("filter":null,"exclude-filter":null,"exclude-type":null,"expected-status":null,)"
        R"("include-all":null,"include-all-proxies":null,"include-all-providers":null,"hidden":null,)"
        R"("icon":null,"order":"a0"})");
    EXPECT_EQ(ProxyGroup::fromJson(group.toJson()), group);
    EXPECT_EQ(std::hash<ProxyGroup>{}(ProxyGroup::fromJson(group.toJson())), std::hash<ProxyGroup>{}(group));

    // Here std::nullopt means "leave as it is", because the argument is an optional around an
    // optional. To clear the field, an empty inner optional has to be passed, as two lines below.
    const ProxyGroup changed = group.copyWith({.name = std::string("B"), .proxies = std::nullopt});
    EXPECT_EQ(changed.name, "B");
    EXPECT_EQ(changed.proxies, group.proxies);
    EXPECT_EQ(group.copyWith({.proxies = std::optional<std::vector<std::string>>()}).proxies, std::nullopt);
}

TEST(ProxyJson, WritesNowAsNullWhenAbsent) {
    // Keys beyond the known ones, such as "server", are dropped and do not come back on writing.
    const Proxy proxy = Proxy::fromJson(Json::parse(R"({"name": "n", "type": "ss", "server": "x"})"));
    EXPECT_EQ(proxy.toJson().dump(), R"({"name":"n","type":"ss","now":null})");
    EXPECT_EQ(proxy.toString(), "Proxy(name: n, type: ss, now: null)");
}

}  // namespace
}  // namespace brisel
