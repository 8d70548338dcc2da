#pragma once

// What a profile's configuration holds, as the core parsed it: proxy groups,
// rules, proxies and the names of providers and sub-rules; and what the
// custom overwrite editors may offer for one profile.

#include "app/enum/enum.h"
#include "app/models/record_helpers.h"
#include "app/models/rule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class Proxy {
  public:
    std::string name;
    std::string type;  // the core's type text
    std::optional<std::string> now;

    static Proxy fromJson(const Json& json);
    Json toJson() const;
    Proxy copyWith(Given<std::string> name = {}, Given<std::string> type = {},
                   Given<std::optional<std::string>> now = {}) const;

    std::string toString() const;
    friend bool operator==(const Proxy&, const Proxy&) = default;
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

    // A group without "id" gets a new one.
    static ProxyGroup fromJson(const Json& json);
    // All 22 keys in the core's hyphenated form; the form in which a custom
    // group enters the generated configuration.
    Json toJson() const;

    struct Changes {
        Given<std::optional<std::int64_t>> profileId{};
        Given<std::int64_t> id{};
        Given<std::string> name{};
        Given<GroupType> type{};
        Given<std::optional<std::vector<std::string>>> proxies{};
        Given<std::optional<std::vector<std::string>>> use{};
        Given<std::optional<std::int64_t>> interval{};
        Given<std::optional<bool>> lazy{};
        Given<std::optional<bool>> disableUDP{};
        Given<std::optional<std::string>> url{};
        Given<std::optional<std::int64_t>> timeout{};
        Given<std::optional<std::int64_t>> maxFailedTimes{};
        Given<std::optional<std::string>> filter{};
        Given<std::optional<std::string>> excludeFilter{};
        Given<std::optional<std::string>> excludeType{};
        Given<std::optional<std::string>> expectedStatus{};
        Given<std::optional<bool>> includeAll{};
        Given<std::optional<bool>> includeAllProxies{};
        Given<std::optional<bool>> includeAllProviders{};
        Given<std::optional<bool>> hidden{};
        Given<std::optional<std::string>> icon{};
        Given<std::optional<std::string>> order{};
    };
    // With 22 fields the changes are named: copyWith({.name = "x", .hidden = true}).
    ProxyGroup copyWith(const Changes& changes) const;

    std::string toString() const;
    friend bool operator==(const ProxyGroup&, const ProxyGroup&) = default;
};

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
    // keyed by name. Any failing part fails the whole read.
    static TandrelConfig fromJson(const Json& json);
    // The same seven keys; rules as rule objects and the names as arrays.
    // fromJson does not read this form back.
    Json toJson() const;

    // A copy whose type map is built from the record itself: every proxy's
    // type, then every group's type word, so a group overrides a proxy of the
    // same name.
    TandrelConfig withBuiltProxyTypeMap() const;

    TandrelConfig copyWith(Given<std::vector<ProxyGroup>> proxyGroups = {},
                           Given<std::vector<Rule>> rules = {}, Given<std::vector<Proxy>> proxies = {},
                           Given<std::vector<std::string>> proxyProviders = {},
                           Given<std::vector<std::string>> ruleProviders = {},
                           Given<std::vector<std::string>> subRules = {},
                           Given<OrderedMap<std::string, std::string>> proxyTypeMap = {}) const;

    std::string toString() const;
    friend bool operator==(const TandrelConfig&, const TandrelConfig&) = default;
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

    std::string toString() const;
    friend bool operator==(const CustomOverwriteDate&, const CustomOverwriteDate&) = default;
};

}  // namespace brisel

template <>
struct std::hash<brisel::Proxy> {
    std::size_t operator()(const brisel::Proxy& v) const { return brisel::hashFields(v.name, v.type, v.now); }
};
template <>
struct std::hash<brisel::ProxyGroup> {
    std::size_t operator()(const brisel::ProxyGroup& v) const {
        return brisel::hashFields(v.profileId, v.id, v.name, v.type, v.proxies, v.use, v.interval, v.lazy,
                                  v.disableUDP, v.url, v.timeout, v.maxFailedTimes, v.filter, v.excludeFilter,
                                  v.excludeType, v.expectedStatus, v.includeAll, v.includeAllProxies,
                                  v.includeAllProviders, v.hidden, v.icon, v.order);
    }
};
template <>
struct std::hash<brisel::TandrelConfig> {
    std::size_t operator()(const brisel::TandrelConfig& v) const {
        return brisel::hashFields(v.proxyGroups, v.rules, v.proxies, v.proxyProviders, v.ruleProviders,
                                  v.subRules, v.proxyTypeMap);
    }
};
template <>
struct std::hash<brisel::CustomOverwriteDate> {
    std::size_t operator()(const brisel::CustomOverwriteDate& v) const {
        return brisel::hashFields(v.proxies, v.proxyGroups, v.proxyProviders, v.ruleTargets, v.subRules);
    }
};
