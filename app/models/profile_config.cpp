#include "app/models/profile_config.h"

#include "app/common/snowflake.h"

namespace brisel {

namespace {

// The rule texts of a configuration; each rule gets a new id.
std::vector<Rule> genRules(const Json* value) {
    std::vector<Rule> rules;
    if (value == nullptr) {
        return rules;
    }
    if (!value->is_array()) {
        throw RecordReadError(std::string("\"rules\": expected an array, got ") + value->type_name());
    }
    rules.reserve(value->size());
    for (const auto& item : *value) {
        if (!item.is_string()) {
            throw RecordReadError(std::string("\"rules\": expected a rule text, got ") + item.type_name());
        }
        rules.push_back(Rule::parse(item.get_ref<const std::string&>()));
    }
    return rules;
}

// The keys of a name-keyed object, in its order.
std::vector<std::string> genList(const Json* value, const char* key) {
    std::vector<std::string> names;
    if (value == nullptr) {
        return names;
    }
    if (!value->is_object()) {
        throw RecordReadError(std::string("\"") + key + "\": expected an object, got " + value->type_name());
    }
    names.reserve(value->size());
    for (auto it = value->begin(); it != value->end(); ++it) {
        names.push_back(it.key());
    }
    return names;
}

template <class T, class Read>
std::vector<T> readObjects(const Json* value, const char* key, Read read) {
    std::vector<T> out;
    if (value == nullptr) {
        return out;
    }
    if (!value->is_array()) {
        throw RecordReadError(std::string("\"") + key + "\": expected an array, got " + value->type_name());
    }
    out.reserve(value->size());
    for (const auto& item : *value) {
        out.push_back(read(item));
    }
    return out;
}

Json textArray(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const auto& item : items) {
        out.push_back(item);
    }
    return out;
}

Json optionalTextArray(const std::optional<std::vector<std::string>>& items) {
    return items ? textArray(*items) : Json(nullptr);
}

}  // namespace

// ---- Proxy --------------------------------------------------------------------

Proxy Proxy::fromJson(const Json& json) {
    requireObject(json, "Proxy");
    Proxy proxy;
    proxy.name = readText(requireField(json, "name"), "name");
    proxy.type = readText(requireField(json, "type"), "type");
    proxy.now = optText(json, "now");
    return proxy;
}

Json Proxy::toJson() const {
    Json json = Json::object();
    json["name"] = name;
    json["type"] = type;
    json["now"] = optionalJson(now);
    return json;
}

Proxy Proxy::copyWith(Given<std::string> name_, Given<std::string> type_,
                      Given<std::optional<std::string>> now_) const {
    return {pick(name_, name), pick(type_, type), pick(now_, now)};
}

std::string Proxy::toString() const {
    return TextForm("Proxy").field("name", name).field("type", type).field("now", now).str();
}

// ---- ProxyGroup -----------------------------------------------------------------

ProxyGroup ProxyGroup::fromJson(const Json& json) {
    requireObject(json, "ProxyGroup");
    ProxyGroup g;
    g.profileId = optInteger(json, "profileId");
    g.id = Snowflake::buildId(optInteger(json, "id"));
    g.name = readText(requireField(json, "name"), "name");
    const std::string type = readText(requireField(json, "type"), "type");
    const auto groupType = enumFromText<GroupType>(type);
    if (!groupType) {
        throw RecordReadError("\"type\": unknown group type \"" + type + "\"");
    }
    g.type = *groupType;
    g.proxies = optTextList(json, "proxies");
    g.use = optTextList(json, "use");
    g.interval = optInteger(json, "interval");
    g.lazy = optBool(json, "lazy");
    g.disableUDP = optBool(json, "disable-udp");
    g.url = optText(json, "url");
    g.timeout = optInteger(json, "timeout");
    g.maxFailedTimes = optInteger(json, "max-failed-times");
    g.filter = optText(json, "filter");
    g.excludeFilter = optText(json, "exclude-filter");
    g.excludeType = optText(json, "exclude-type");
    g.expectedStatus = optText(json, "expected-status");
    g.includeAll = optBool(json, "include-all");
    g.includeAllProxies = optBool(json, "include-all-proxies");
    g.includeAllProviders = optBool(json, "include-all-providers");
    g.hidden = optBool(json, "hidden");
    g.icon = optText(json, "icon");
    g.order = optText(json, "order");
    return g;
}

Json ProxyGroup::toJson() const {
    Json json = Json::object();
    json["profileId"] = optionalJson(profileId);
    json["id"] = id;
    json["name"] = name;
    json["type"] = std::string(groupTypeValue(type));
    json["proxies"] = optionalTextArray(proxies);
    json["use"] = optionalTextArray(use);
    json["interval"] = optionalJson(interval);
    json["lazy"] = optionalJson(lazy);
    json["disable-udp"] = optionalJson(disableUDP);
    json["url"] = optionalJson(url);
    json["timeout"] = optionalJson(timeout);
    json["max-failed-times"] = optionalJson(maxFailedTimes);
    json["filter"] = optionalJson(filter);
    json["exclude-filter"] = optionalJson(excludeFilter);
    json["exclude-type"] = optionalJson(excludeType);
    json["expected-status"] = optionalJson(expectedStatus);
    json["include-all"] = optionalJson(includeAll);
    json["include-all-proxies"] = optionalJson(includeAllProxies);
    json["include-all-providers"] = optionalJson(includeAllProviders);
    json["hidden"] = optionalJson(hidden);
    json["icon"] = optionalJson(icon);
    json["order"] = optionalJson(order);
    return json;
}

ProxyGroup ProxyGroup::copyWith(const Changes& c) const {
    ProxyGroup g;
    g.profileId = pick(c.profileId, profileId);
    g.id = pick(c.id, id);
    g.name = pick(c.name, name);
    g.type = pick(c.type, type);
    g.proxies = pick(c.proxies, proxies);
    g.use = pick(c.use, use);
    g.interval = pick(c.interval, interval);
    g.lazy = pick(c.lazy, lazy);
    g.disableUDP = pick(c.disableUDP, disableUDP);
    g.url = pick(c.url, url);
    g.timeout = pick(c.timeout, timeout);
    g.maxFailedTimes = pick(c.maxFailedTimes, maxFailedTimes);
    g.filter = pick(c.filter, filter);
    g.excludeFilter = pick(c.excludeFilter, excludeFilter);
    g.excludeType = pick(c.excludeType, excludeType);
    g.expectedStatus = pick(c.expectedStatus, expectedStatus);
    g.includeAll = pick(c.includeAll, includeAll);
    g.includeAllProxies = pick(c.includeAllProxies, includeAllProxies);
    g.includeAllProviders = pick(c.includeAllProviders, includeAllProviders);
    g.hidden = pick(c.hidden, hidden);
    g.icon = pick(c.icon, icon);
    g.order = pick(c.order, order);
    return g;
}

std::string ProxyGroup::toString() const {
    return TextForm("ProxyGroup")
        .field("profileId", profileId)
        .field("id", id)
        .field("name", name)
        .field("type", type)
        .field("proxies", proxies)
        .field("use", use)
        .field("interval", interval)
        .field("lazy", lazy)
        .field("disableUDP", disableUDP)
        .field("url", url)
        .field("timeout", timeout)
        .field("maxFailedTimes", maxFailedTimes)
        .field("filter", filter)
        .field("excludeFilter", excludeFilter)
        .field("excludeType", excludeType)
        .field("expectedStatus", expectedStatus)
        .field("includeAll", includeAll)
        .field("includeAllProxies", includeAllProxies)
        .field("includeAllProviders", includeAllProviders)
        .field("hidden", hidden)
        .field("icon", icon)
        .field("order", order)
        .str();
}

// ---- TandrelConfig --------------------------------------------------------------

TandrelConfig TandrelConfig::fromJson(const Json& json) {
    requireObject(json, "TandrelConfig");
    TandrelConfig config;
    config.proxyGroups =
        readObjects<ProxyGroup>(jsonField(json, "proxy-groups"), "proxy-groups", ProxyGroup::fromJson);
    config.rules = genRules(jsonField(json, "rules"));
    config.proxies = readObjects<Proxy>(jsonField(json, "proxies"), "proxies", Proxy::fromJson);
    config.proxyProviders = genList(jsonField(json, "proxy-providers"), "proxy-providers");
    config.ruleProviders = genList(jsonField(json, "rule-providers"), "rule-providers");
    config.subRules = genList(jsonField(json, "sub-rules"), "sub-rules");
    if (const Json* map = jsonField(json, "proxyTypeMap")) {
        config.proxyTypeMap = readTextMap(*map, "proxyTypeMap");
    }
    return config;
}

Json TandrelConfig::toJson() const {
    Json json = Json::object();
    Json groups = Json::array();
    for (const auto& group : proxyGroups) {
        groups.push_back(group.toJson());
    }
    json["proxy-groups"] = std::move(groups);
    Json ruleList = Json::array();
    for (const auto& rule : rules) {
        ruleList.push_back(rule.toJson());
    }
    json["rules"] = std::move(ruleList);
    Json proxyList = Json::array();
    for (const auto& proxy : proxies) {
        proxyList.push_back(proxy.toJson());
    }
    json["proxies"] = std::move(proxyList);
    json["proxy-providers"] = textArray(proxyProviders);
    json["rule-providers"] = textArray(ruleProviders);
    json["sub-rules"] = textArray(subRules);
    Json map = Json::object();
    for (const auto& [name, type] : proxyTypeMap) {
        map[name] = type;
    }
    json["proxyTypeMap"] = std::move(map);
    return json;
}

TandrelConfig TandrelConfig::withBuiltProxyTypeMap() const {
    OrderedMap<std::string, std::string> map;
    map.reserve(proxies.size() + proxyGroups.size());
    for (const auto& proxy : proxies) {
        map.set(proxy.name, proxy.type);
    }
    for (const auto& group : proxyGroups) {
        map.set(group.name, std::string(groupTypeValue(group.type)));
    }
    return copyWith({}, {}, {}, {}, {}, {}, std::move(map));
}

TandrelConfig TandrelConfig::copyWith(Given<std::vector<ProxyGroup>> proxyGroups_,
                                      Given<std::vector<Rule>> rules_, Given<std::vector<Proxy>> proxies_,
                                      Given<std::vector<std::string>> proxyProviders_,
                                      Given<std::vector<std::string>> ruleProviders_,
                                      Given<std::vector<std::string>> subRules_,
                                      Given<OrderedMap<std::string, std::string>> proxyTypeMap_) const {
    TandrelConfig c;
    c.proxyGroups = pick(proxyGroups_, proxyGroups);
    c.rules = pick(rules_, rules);
    c.proxies = pick(proxies_, proxies);
    c.proxyProviders = pick(proxyProviders_, proxyProviders);
    c.ruleProviders = pick(ruleProviders_, ruleProviders);
    c.subRules = pick(subRules_, subRules);
    c.proxyTypeMap = pick(proxyTypeMap_, proxyTypeMap);
    return c;
}

std::string TandrelConfig::toString() const {
    return TextForm("TandrelConfig")
        .field("proxyGroups", proxyGroups)
        .field("rules", rules)
        .field("proxies", proxies)
        .field("proxyProviders", proxyProviders)
        .field("ruleProviders", ruleProviders)
        .field("subRules", subRules)
        .field("proxyTypeMap", proxyTypeMap)
        .str();
}

std::string CustomOverwriteDate::toString() const {
    return TextForm("CustomOverwriteDate")
        .field("proxies", proxies)
        .field("proxyGroups", proxyGroups)
        .field("proxyProviders", proxyProviders)
        .field("ruleTargets", ruleTargets)
        .field("subRules", subRules)
        .str();
}

}  // namespace brisel
