/*
 * Holds the JSON helpers for a configuration's rules and names, and builds the lookup from proxy
 * or group name to type. The readers check the JSON type first and throw an error naming the key
 * and the type found.
 */
#include "app/models/profile_config.h"

#include "app/common/snowflake.h"

namespace brisel {

namespace profile_config_json {

std::vector<Rule> readRuleTexts(const Json& value, const char* key) {
    if (!value.is_array()) {
        throw RecordReadError(std::string("\"") + key + "\": expected an array, got " + value.type_name());
    }
    // Each rule is read where it stays, with ids taken for the whole list at
    // once: a profile may hold a million rules.
    std::vector<Rule> rules;
    rules.reserve(value.size());
    Snowflake::Run ids = snowflake().take(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) {
            throw RecordReadError(std::string("\"") + key + "\": expected a rule text, got " +
                                  item.type_name());
        }
        // One id is drawn per item, matching the number taken above. If a later item is no text,
        // the exception discards the rules read so far.
        Rule::parseInto(rules.emplace_back(), item.get_ref<const std::string&>(), ids.next());
    }
    return rules;
}

Json writeRules(const std::vector<Rule>& rules) {
    Json out = Json::array();
    for (const auto& rule : rules) {
        out.push_back(rule.toJson());
    }
    return out;
}

std::vector<std::string> readNames(const Json& value, const char* key) {
    if (!value.is_object()) {
        throw RecordReadError(std::string("\"") + key + "\": expected an object, got " + value.type_name());
    }
    std::vector<std::string> names;
    names.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) {
        // Only the member names are kept; their values are neither read nor checked.
        names.push_back(it.key());
    }
    return names;
}

}  // namespace profile_config_json

TandrelConfig TandrelConfig::withBuiltProxyTypeMap() const {
    // The map starts empty, so entries of the present proxyTypeMap are not carried over. The
    // result is a copy, and this configuration stays unchanged.
    OrderedMap<std::string, std::string> map;
    map.reserve(proxies.size() + proxyGroups.size());
    for (const auto& proxy : proxies) {
        map.set(proxy.name, proxy.type);
    }
    for (const auto& group : proxyGroups) {
        map.set(group.name, std::string(groupTypeValue(group.type)));
    }
    return copyWith({.proxyTypeMap = std::move(map)});
}

}  // namespace brisel
