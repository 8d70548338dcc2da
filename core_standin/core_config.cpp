/*
 * Reads YAML into ordered JSON, then checks that JSON section by section while filling a
 * CoreConfig. Built-in, proxy and group names share one set, and group members and rule targets
 * are looked up in it only once it is complete, so the order of the sections matters. The first
 * complaint throws ConfigError and ends the load, so no half-filled model is returned. Validation
 * runs the same load and keeps only the message.
 */
#include "core_standin/core_config.h"

#include "app/common/bounded_json.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace ombrix {
namespace {

// yaml-cpp tags an unquoted scalar "?" and a quoted one "!". An explicit tag such as !!int also
// makes a scalar not plain, so its text is kept as written.
bool plainScalar(const YAML::Node& node) { return node.Tag() == "?" || node.Tag().empty(); }

// Words are tried first, then integers, then reals; whatever matches none of them stays a text.
// The quoted text "true" leaves at the first test and never becomes a boolean.
Json scalarToJson(const YAML::Node& node) {
    const std::string& text = node.Scalar();
    if (!plainScalar(node)) {
        return text;
    }
    if (text == "true" || text == "True" || text == "TRUE") {
        return true;
    }
    if (text == "false" || text == "False" || text == "FALSE") {
        return false;
    }
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") {
        return nullptr;
    }
    // Both patterns must match the whole text, so 1.2.3 or 0x1F stays a text. They are static
    // because building a std::regex for each scalar would be slow.
    static const std::regex integer(R"([-+]?[0-9]+)");
    static const std::regex real(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
    if (std::regex_match(text, integer)) {
        long long value = 0;
        // std::from_chars accepts a leading minus but not a plus, so +5 is parsed from its second
        // character.
        const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) {
            return value;
        }
        // Digits that do not fit a long long, such as 9223372036854775808, are kept as a text
        // rather than rounded to a real.
        return text;
    }
    // Integers have already left above, so this takes forms such as .5, 5. and 1e3. std::stod
    // throws when the value is out of range, and 1e999 then stays a text.
    if (std::regex_match(text, real)) {
        try {
            return std::stod(text);
        } catch (const std::exception&) {
            return text;
        }
    }
    return text;
}

// Nesting is capped as for JSON the core reads: the value is copied and
// written level by level later on.
Json toJson(const YAML::Node& node, std::size_t depth = 0) {
    // The root has depth 0, so a value exactly kMaxJsonDepth levels below it is still accepted.
    // The test comes before the recursion, which bounds the stack as well as the result.
    if (depth > brisel::kMaxJsonDepth) {
        throw ConfigError("YAML nests deeper than " + std::to_string(brisel::kMaxJsonDepth) + " levels");
    }
    switch (node.Type()) {
        case YAML::NodeType::Null:
        case YAML::NodeType::Undefined:
            return nullptr;
        case YAML::NodeType::Scalar:
            return scalarToJson(node);
        case YAML::NodeType::Sequence: {
            Json list = Json::array();
            for (const auto& item : node) {
                list.push_back(toJson(item, depth + 1));
            }
            return list;
        }
        case YAML::NodeType::Map: {
            Json object = Json::object();
            for (const auto& entry : node) {
                // JSON keys must be strings, so a list or map used as a key is written out as YAML
                // text.
                const std::string key =
                    entry.first.IsScalar() ? entry.first.Scalar() : YAML::Dump(entry.first);
                // A key met again overwrites the earlier value but keeps its first position in the
                // ordered object.
                object[key] = toJson(entry.second, depth + 1);
            }
            return object;
        }
    }
    return nullptr;
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// Optional key: absent and null both count as not given.
const Json* given(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    // The pointer reaches into the object itself, so it is valid only while that object is left
    // unchanged.
    return &*it;
}

// An integer is turned back into text, because an unquoted name such as 123 was read as a number.
// Booleans, reals, lists and maps are refused. The required flag asks only for presence: an empty
// text passes, so callers that need a non-empty name test for that themselves.
std::string textOf(const Json& object, const char* key, const std::string& where, bool required) {
    const Json* value = given(object, key);
    if (value == nullptr) {
        if (required) {
            throw ConfigError(where + ": missing \"" + key + "\"");
        }
        return {};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_number_integer()) {
        return std::to_string(value->get<long long>());
    }
    throw ConfigError(where + ": \"" + key + "\" must be a text");
}

int portOf(const Json& object, const char* key, const std::string& where, bool required, int fallback,
           int lowest) {
    const Json* value = given(object, key);
    if (value == nullptr) {
        if (required) {
            throw ConfigError(where + ": missing \"" + key + "\"");
        }
        return fallback;
    }
    // Values that are neither integer nor string leave -1 here, which fails the range test below
    // because the lowest port passed in is 0 or 1.
    long long port = -1;
    if (value->is_number_integer()) {
        port = value->get<long long>();
    } else if (value->is_string()) {
        const std::string text = value->get<std::string>();
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (error != std::errc() || end != text.data() + text.size()) {
            // std::from_chars stores the digits it could read, so "80x" would otherwise pass as
            // 80.
            port = -1;
        }
    }
    // Listening ports may be 0, while a proxy's server port starts at 1. The range is tested on
    // the long long, before the narrowing to int.
    if (port < lowest || port > 65535) {
        throw ConfigError(where + ": \"" + key + "\" must be a port number");
    }
    return static_cast<int>(port);
}

// Unlike textOf, this refuses integers: a member written as 123 must be quoted in the list.
std::vector<std::string> textListOf(const Json& object, const char* key, const std::string& where) {
    std::vector<std::string> out;
    const Json* value = given(object, key);
    if (value == nullptr) {
        return out;
    }
    if (!value->is_array()) {
        throw ConfigError(where + ": \"" + key + "\" must be a list");
    }
    for (const auto& item : *value) {
        if (!item.is_string()) {
            throw ConfigError(where + ": every item of \"" + key + "\" must be a text");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Does not complain about a wrong type: the quoted text "true" or the number 1 simply counts as
// false.
bool flag(const Json& object, const char* key) {
    const Json* value = given(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// These seed the set of known names, so they can be group members and rule targets without being
// defined, and no proxy or group may take one of them.
const std::set<std::string> kBuiltins = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE", "GLOBAL"};
// Proxies of these types need neither a server nor a port.
const std::set<std::string> kServerless = {"direct", "reject", "dns"};

// A rule text split at the commas outside parentheses, parts trimmed.
std::vector<std::string> ruleParts(const std::string& rule) {
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    for (char c : rule) {
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A stray closing parenthesis must not take the depth below zero, or the commas after
            // it would no longer split.
            depth = std::max(0, depth - 1);
        }
        // "AND,((DOMAIN,a),(NETWORK,udp)),DIRECT" gives three parts, because the commas of the
        // middle one stand at depth 1 or 2.
        if (c == ',' && depth == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    for (auto& part : parts) {
        const auto first = part.find_first_not_of(" \t");
        const auto last = part.find_last_not_of(" \t");
        // A blank part has no first character to start from, and substr would throw on npos, so it
        // becomes empty.
        part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
    }
    return parts;
}

// Checks how each rule is built and which names it refers to, not whether its action word is
// known. Complaints count rules from 1.
void checkRules(const Json& rules, const std::string& where, const std::set<std::string>& targets,
                const std::set<std::string>& ruleProviders, const std::set<std::string>& subRules) {
    if (!rules.is_array()) {
        throw ConfigError(where + " must be a list");
    }
    int index = 0;
    for (const auto& item : rules) {
        ++index;
        const std::string at = where + " " + std::to_string(index);
        if (!item.is_string()) {
            throw ConfigError(at + ": must be a text");
        }
        const std::string text = item.get<std::string>();
        std::vector<std::string> parts = ruleParts(text);
        // Options and empty parts go first, so that the last part is the target:
        // "GEOIP,LAN,DIRECT,no-resolve" then ends in DIRECT.
        std::erase_if(parts,
                      [](const std::string& p) { return p == "no-resolve" || p == "src" || p.empty(); });
        if (parts.size() < 2) {
            throw ConfigError(at + " " + inQuotes(text) + ": too few parts");
        }
        const std::string& action = parts.front();
        const std::string& target = parts.back();
        // MATCH has only an action and a target; other actions need at least one part between
        // them, as in "DOMAIN,a,DIRECT".
        if (action == "MATCH" ? parts.size() != 2 : parts.size() < 3) {
            throw ConfigError(at + " " + inQuotes(text) + ": wrong number of parts");
        }
        // The last part of a SUB-RULE names a list of rules rather than a proxy or group, so the
        // target test below is skipped.
        if (action == "SUB-RULE") {
            if (!subRules.count(target)) {
                throw ConfigError(at + " " + inQuotes(text) + ": unknown sub-rule " + inQuotes(target));
            }
            continue;
        }
        // The second part exists here, since anything but MATCH has at least three.
        if (action == "RULE-SET" && !ruleProviders.count(parts[1])) {
            throw ConfigError(at + " " + inQuotes(text) + ": unknown rule provider " + inQuotes(parts[1]));
        }
        if (!targets.count(target)) {
            throw ConfigError(at + " " + inQuotes(text) + ": unknown target " + inQuotes(target));
        }
    }
}

std::vector<ProviderEntry> readProviders(const Json& document, const char* key, const std::string& kind) {
    std::vector<ProviderEntry> out;
    const Json* providers = given(document, key);
    if (providers == nullptr) {
        return out;
    }
    if (!providers->is_object()) {
        throw ConfigError(std::string("\"") + key + "\" must be a map");
    }
    for (const auto& [name, entry] : providers->items()) {
        const std::string where = std::string(key) + " " + inQuotes(name);
        if (!entry.is_object()) {
            throw ConfigError(where + ": must be a map");
        }
        // The two empty braces stand for the vehicle and the url, which depend on the type read
        // next.
        ProviderEntry provider{
            name, kind, {}, textOf(entry, "path", where, false), textOf(entry, "behavior", where, false), {}};
        const std::string type = textOf(entry, "type", where, true);
        if (type == "http") {
            provider.vehicle = "HTTP";
            provider.url = textOf(entry, "url", where, true);
        } else if (type == "file") {
            provider.vehicle = "File";
            // The path is already stored; this call is made only to throw when a file provider has
            // none.
            textOf(entry, "path", where, true);
        } else if (type == "inline") {
            provider.vehicle = "Inline";
        } else {
            throw ConfigError(where + ": unknown type " + inQuotes(type));
        }
        out.push_back(std::move(provider));
    }
    return out;
}

// Takes the document by value so that it can be moved into the result at the end.
CoreConfig modelOf(Json document) {
    CoreConfig config;
    // An empty file reads as null and counts as an empty map, which gives a configuration of
    // defaults.
    if (document.is_null()) {
        document = Json::object();
    }
    if (!document.is_object()) {
        throw ConfigError("the configuration must be a map");
    }
    // The member still holds its default here, so that default is also the fallback.
    config.mixedPort = portOf(document, "mixed-port", "mixed-port", false, config.mixedPort, 0);
    // These ports are checked but not kept in a field; they remain readable in the document.
    for (const char* key : {"port", "socks-port", "redir-port", "tproxy-port"}) {
        portOf(document, key, key, false, 0, 0);
    }
    config.mode = textOf(document, "mode", "mode", false);
    if (config.mode.empty()) {
        config.mode = "rule";
    }
    // "Rule" and "RULE" are accepted as "rule". The unsigned char matters because std::tolower is
    // undefined for negative values.
    std::transform(config.mode.begin(), config.mode.end(), config.mode.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (config.mode != "rule" && config.mode != "global" && config.mode != "direct") {
        throw ConfigError("mode: unknown mode " + inQuotes(config.mode));
    }
    config.logLevel = textOf(document, "log-level", "log-level", false);
    if (config.logLevel.empty()) {
        config.logLevel = "info";
    }

    std::set<std::string> names(kBuiltins.begin(), kBuiltins.end());
    if (const Json* proxies = given(document, "proxies")) {
        if (!proxies->is_array()) {
            throw ConfigError("\"proxies\" must be a list");
        }
        int index = 0;
        for (const auto& item : *proxies) {
            ++index;
            std::string where = "proxy " + std::to_string(index);
            if (!item.is_object()) {
                throw ConfigError(where + ": must be a map");
            }
            ProxyEntry proxy;
            proxy.name = textOf(item, "name", where, true);
            if (proxy.name.empty()) {
                throw ConfigError(where + ": empty name");
            }
            where = "proxy " + inQuotes(proxy.name);
            // The set also holds the built-ins, so a proxy named DIRECT is refused as used twice.
            if (!names.insert(proxy.name).second) {
                throw ConfigError(where + ": the name is used twice");
            }
            proxy.type = textOf(item, "type", where, true);
            if (!kServerless.count(proxy.type)) {
                proxy.server = textOf(item, "server", where, true);
                proxy.port = portOf(item, "port", where, true, 0, 1);
            }
            proxy.udp = flag(item, "udp");
            config.proxies.push_back(std::move(proxy));
        }
    }

    for (auto& provider : readProviders(document, "proxy-providers", "Proxy")) {
        config.providers.push_back(std::move(provider));
    }
    // Gathered before the rule providers join the same list, so a group cannot use a rule
    // provider. The two kinds have separate sets and may share a name.
    std::set<std::string> proxyProviders;
    for (const auto& provider : config.providers) {
        proxyProviders.insert(provider.name);
    }
    std::set<std::string> ruleProviders;
    for (auto& provider : readProviders(document, "rule-providers", "Rule")) {
        ruleProviders.insert(provider.name);
        config.providers.push_back(std::move(provider));
    }

    // Groups are read in two passes: this one registers their names and the next resolves their
    // members, so a group may list one defined further down. Each group keeps its JSON item for
    // the second pass.
    std::vector<std::pair<GroupEntry, Json>> groups;
    if (const Json* list = given(document, "proxy-groups")) {
        if (!list->is_array()) {
            throw ConfigError("\"proxy-groups\" must be a list");
        }
        int index = 0;
        for (const auto& item : *list) {
            ++index;
            std::string where = "proxy group " + std::to_string(index);
            if (!item.is_object()) {
                throw ConfigError(where + ": must be a map");
            }
            GroupEntry group;
            group.name = textOf(item, "name", where, true);
            if (group.name.empty()) {
                throw ConfigError(where + ": empty name");
            }
            where = "proxy group " + inQuotes(group.name);
            if (!names.insert(group.name).second) {
                throw ConfigError(where + ": the name is used twice");
            }
            const std::string word = textOf(item, "type", where, true);
            const auto type = groupTypeName(word);
            if (!type) {
                throw ConfigError(where + ": unknown type " + inQuotes(word));
            }
            group.type = *type;
            group.testUrl = textOf(item, "url", where, false);
            group.icon = textOf(item, "icon", where, false);
            group.hidden = flag(item, "hidden");
            groups.emplace_back(std::move(group), item);
        }
    }
    for (auto& [group, item] : groups) {
        const std::string where = "proxy group " + inQuotes(group.name);
        for (const auto& member : textListOf(item, "proxies", where)) {
            if (!names.count(member)) {
                throw ConfigError(where + ": unknown member " + inQuotes(member));
            }
            group.members.push_back(member);
        }
        const auto uses = textListOf(item, "use", where);
        for (const auto& use : uses) {
            if (!proxyProviders.count(use)) {
                throw ConfigError(where + ": unknown proxy provider " + inQuotes(use));
            }
        }
        const bool includeAll = flag(item, "include-all") || flag(item, "include-all-proxies");
        if (includeAll) {
            // Proxies already listed keep their place and the rest follow in file order: with
            // proxies A, B, C and the member C, the result is C, A, B.
            for (const auto& proxy : config.proxies) {
                if (std::find(group.members.begin(), group.members.end(), proxy.name) ==
                    group.members.end()) {
                    group.members.push_back(proxy.name);
                }
            }
        }
        // A group without members is accepted when it draws on providers or asks to include all.
        if (group.members.empty() && uses.empty() && !includeAll && !flag(item, "include-all-providers")) {
            throw ConfigError(where + ": no proxies");
        }
        config.groups.push_back(std::move(group));
    }

    std::set<std::string> subRules;
    if (const Json* subs = given(document, "sub-rules")) {
        if (!subs->is_object()) {
            throw ConfigError("\"sub-rules\" must be a map");
        }
        // All names are collected before any rules are checked, so sub-rules can refer to each
        // other in either order.
        for (const auto& [name, rules] : subs->items()) {
            subRules.insert(name);
        }
        for (const auto& [name, rules] : subs->items()) {
            checkRules(rules, "sub-rule " + inQuotes(name) + " rule", names, ruleProviders, subRules);
        }
    }
    if (const Json* rules = given(document, "rules")) {
        checkRules(*rules, "rule", names, ruleProviders, subRules);
    }
    // Moved last, because the sections above read from the document through pointers into it.
    config.document = std::move(document);
    return config;
}

}  // namespace

std::optional<std::string> groupTypeName(const std::string& word) {
    // Case is ignored and the core's own names are accepted too, so "url-test", "urltest" and
    // "URLTest" all give "URLTest".
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "select" || lower == "selector") {
        return "Selector";
    }
    if (lower == "url-test" || lower == "urltest") {
        return "URLTest";
    }
    if (lower == "fallback") {
        return "Fallback";
    }
    if (lower == "load-balance" || lower == "loadbalance") {
        return "LoadBalance";
    }
    if (lower == "relay") {
        return "Relay";
    }
    return std::nullopt;
}

Json yamlTextToJson(const std::string& text) {
    try {
        return toJson(YAML::Load(text));
    } catch (const YAML::Exception& error) {
        // yaml-cpp counts lines and columns from 0. The ConfigError for deep nesting is not a
        // YAML::Exception and passes through unchanged.
        throw ConfigError("YAML error at line " + std::to_string(error.mark.line + 1) + ", column " +
                          std::to_string(error.mark.column + 1) + ": " + error.msg);
    }
}

CoreConfig loadConfig(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ConfigError("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return modelOf(yamlTextToJson(text.str()));
}

// Only ConfigError becomes a message; other exceptions, such as a failed allocation, reach the
// caller.
std::string validateConfigFile(const std::string& path) {
    try {
        loadConfig(path);
        return {};
    } catch (const ConfigError& error) {
        return error.what();
    }
}

}  // namespace ombrix
