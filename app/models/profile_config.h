#pragma once

// What a profile's configuration holds, as the core parsed it: proxy groups,
// rules, proxies and the names of providers and sub-rules; and what the
// custom overwrite editors may offer for one profile.

#include "app/common/snowflake.h"
#include "app/enum/enum.h"
#include "app/models/record.h"
#include "app/models/rule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// A missing "id" gives a new one.
inline constexpr auto newIdWhenMissing = custom(JsonCodec<std::int64_t>::read, JsonCodec<std::int64_t>::write,
                                                [](const char*) { return Snowflake::buildId(std::nullopt); });

class Proxy {
  public:
    std::string name;
    std::string type;  // the core's type text
    std::optional<std::string> now;

    BRISEL_JSON_RECORD(Proxy, (name, "name", required), (type, "type", required), (now))
};

class ProxyGroup {
  public:
    std::optional<std::int64_t> profileId;
    std::int64_t id = 0;
    std::string name;
    GroupType type = GroupType::Selector;
    std::optional<std::vector<std::string>> proxies;
    std::optional<std::vector<std::string>> use;
    std::optional<std::int64_t> interval;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
    std::optional<std::string> url;
    std::optional<std::int64_t> timeout;
    std::optional<std::int64_t> maxFailedTimes;
    std::optional<std::string> filter;
    std::optional<std::string> excludeFilter;
    std::optional<std::string> excludeType;
    std::optional<std::string> expectedStatus;
    std::optional<bool> includeAll;
    std::optional<bool> includeAllProxies;
    std::optional<bool> includeAllProviders;
    std::optional<bool> hidden;
    std::optional<std::string> icon;
    std::optional<std::string> order;

    // A group without "id" gets a new one. Written with all 22 keys in the
    // core's hyphenated form: the form in which a custom group enters the
    // generated configuration.
    BRISEL_JSON_RECORD(ProxyGroup, (profileId), (id, "id", newIdWhenMissing), (name, "name", required),
                       (type, "type", required), (proxies), (use), (interval), (lazy),
                       (disableUDP, "disable-udp"), (url), (timeout), (maxFailedTimes, "max-failed-times"),
                       (filter), (excludeFilter, "exclude-filter"), (excludeType, "exclude-type"),
                       (expectedStatus, "expected-status"), (includeAll, "include-all"),
                       (includeAllProxies, "include-all-proxies"),
                       (includeAllProviders, "include-all-providers"), (hidden), (icon), (order))
};

namespace profile_config_json {
// The rule texts of a configuration; each rule gets a new id.
std::vector<Rule> readRuleTexts(const Json& value, const char* key);
Json writeRules(const std::vector<Rule>& rules);
// The keys of a name-keyed object, in its order; written back as an array.
std::vector<std::string> readNames(const Json& value, const char* key);
inline constexpr auto rules = custom(readRuleTexts, writeRules);
inline constexpr auto names = custom(readNames, JsonCodec<std::vector<std::string>>::write);
}  // namespace profile_config_json

class TandrelConfig {
  public:
    std::vector<ProxyGroup> proxyGroups;
    std::vector<Rule> rules;
    std::vector<Proxy> proxies;
    std::vector<std::string> proxyProviders;
    std::vector<std::string> ruleProviders;
    std::vector<std::string> subRules;
    OrderedMap<std::string, std::string> proxyTypeMap;

    // Reads the configuration object the core returns for a profile: rules as
    // rule texts (each gets a new id), providers and sub-rules as objects
    // keyed by name. Any failing part fails the whole read. Written with the
    // same seven keys, rules as rule objects and the names as arrays, a form
    // fromJson does not read back.
    BRISEL_JSON_RECORD(TandrelConfig, (proxyGroups, "proxy-groups"),
                       (rules, "rules", profile_config_json::rules), (proxies),
                       (proxyProviders, "proxy-providers", profile_config_json::names),
                       (ruleProviders, "rule-providers", profile_config_json::names),
                       (subRules, "sub-rules", profile_config_json::names), (proxyTypeMap))

    // A copy whose type map is built from the record itself: every proxy's
    // type, then every group's type word, so a group overrides a proxy of the
    // same name.
    TandrelConfig withBuiltProxyTypeMap() const;
};

// What the custom overwrite editors may offer for one profile.
class CustomOverwriteDate {
  public:
    std::vector<Proxy> proxies;
    std::vector<ProxyGroup> proxyGroups;
    OrderedSet<std::string> proxyProviders;
    // "DIRECT" and "REJECT", every proxy name, then every custom group name.
    OrderedSet<std::string> ruleTargets;
    OrderedSet<std::string> subRules;

    BRISEL_RECORD(CustomOverwriteDate, (proxies), (proxyGroups), (proxyProviders), (ruleTargets), (subRules))
};

}  // namespace brisel
