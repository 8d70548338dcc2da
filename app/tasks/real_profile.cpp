/*
 * Turns a profile's raw configuration and the client's own settings into the final YAML text and
 * its MD5 digest. makeRealConfig writes the settings over the profile's top-level keys, merges the
 * nested maps, chooses the DNS section and builds the rule list; makeRealProfile then encodes the
 * result. Values of the wrong kind that the checks here meet end the work with
 * std::invalid_argument. The configuration is moved from step to step, as copying a large one is
 * costly.
 */
#include "app/tasks/real_profile.h"

#include "app/common/string_ext.h"
#include "app/common/tasks/task.h"
#include "app/common/yaml/yaml.h"

#include <iterator>
#include <stdexcept>
#include <string_view>

namespace brisel {
namespace {

constexpr std::string_view kSystemDns = "system://";
// At most this many keys are added to the top level of a configuration.
constexpr std::size_t kAddedTopLevelKeys = 32;

#ifdef _WIN32
// Used for joining; joinPath also accepts a slash at the end of a part on Windows.
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

[[noreturn]] void wrongKind(const std::string& what) { throw std::invalid_argument(what); }

// The map under `key`, created empty when absent or null.
Json& mapAt(Json& parent, const char* key) {
    // Indexing adds an absent key with a null value, so one null check covers both cases. The
    // reference points into the parent's list of pairs: finish with it before adding keys to the
    // parent, which may move the pairs.
    Json& value = parent[key];
    if (value.is_null()) {
        value = Json::object();
    }
    if (!value.is_object()) {
        wrongKind(std::string("\"") + key + "\" is not a map");
    }
    return value;
}

// Puts one separator between parts and none after a base that already ends in one. With a slash as
// separator, "/p" and the parts "providers", "7" give "/p/providers/7". An empty base gets no
// leading separator.
std::string joinPath(std::string base, std::initializer_list<std::string_view> parts) {
    for (const auto part : parts) {
        if (!base.empty() && base.back() != kSeparator && base.back() != '/') {
            base += kSeparator;
        }
        base.append(part);
    }
    return base;
}

std::string toUpper(std::string text) {
    // Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters stay as
    // they are.
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The case does not matter, and a rule without a target is not a match.
bool isMatchTarget(const Rule& rule) { return toUpper(rule.ruleTarget.value_or("")) == "MATCH"; }

bool containsText(const Json& list, std::string_view text) {
    for (const auto& item : list) {
        // The whole text must be equal; items that are not texts are passed over.
        if (item.is_string() && item.get_ref<const std::string&>() == text) {
            return true;
        }
    }
    return false;
}

void setProviderPaths(Json& config, const char* key, std::string_view kind, const std::string& profilesPath,
                      const std::string& profileId) {
    const auto providers = config.find(key);
    if (providers == config.end() || providers->is_null()) {
        return;
    }
    if (!providers->is_object()) {
        wrongKind(std::string("\"") + key + "\" is not a map");
    }
    for (auto it = providers->begin(); it != providers->end(); ++it) {
        Json& entry = it.value();
        if (!entry.is_object()) {
            wrongKind(std::string("\"") + key + "\" entry \"" + it.key() + "\" is not a map");
        }
        const auto type = entry.find("type");
        const auto url = entry.find("url");
        // Only entries of type "http" with a URL get a path. Others keep what the profile gave
        // them.
        if (type == entry.end() || *type != "http" || url == entry.end() || url->is_null()) {
            continue;
        }
        if (!url->is_string()) {
            wrongKind(std::string("\"") + key + "\" entry \"" + it.key() + "\": \"url\" is not a text");
        }
        // Overwrites any path of the profile's own. The folder is separate for each profile and
        // kind, and the file name is the URL's digest, so a URL keeps its file when the entry is
        // renamed. The right side is evaluated before "path" is added, while the iterator to the
        // URL is still valid.
        entry["path"] = joinPath(profilesPath, {"providers", profileId, kind,
                                                StringExtension::toMd5(url->get_ref<const std::string&>())});
    }
}

// Sniffer ports as texts: the number 443 becomes "443", ranges stay.
void sniffPortsAsText(Json& config) {
    const auto sniffer = config.find("sniffer");
    if (sniffer == config.end() || sniffer->is_null()) {
        return;
    }
    if (!sniffer->is_object()) {
        wrongKind("\"sniffer\" is not a map");
    }
    const auto sniff = sniffer->find("sniff");
    if (sniff == sniffer->end() || sniff->is_null()) {
        return;
    }
    if (!sniff->is_object()) {
        wrongKind("\"sniff\" is not a map");
    }
    for (auto& protocol : *sniff) {
        // Unlike the maps above, a protocol of another form is left as it is and raises no error.
        if (!protocol.is_object()) {
            continue;
        }
        const auto ports = protocol.find("ports");
        if (ports == protocol.end() || !ports->is_array()) {
            continue;
        }
        for (auto& port : *ports) {
            // Texts are skipped because dump would put them in quotes.
            if (!port.is_string()) {
                port = port.dump();
            }
        }
    }
}

// The rule list: the custom rules alone, or the added rules (with "MATCH"
// targets taken over from the profile's last MATCH rule) before the
// profile's own.
Json ruleList(Json& config, const MakeRealProfileState& state) {
    // Custom rules replace the profile's list entirely, which is then neither read nor checked.
    if (!state.rules.empty()) {
        Json rules = Json::array();
        rules.get_ref<Json::array_t&>().reserve(state.rules.size());
        for (const auto& rule : state.rules) {
            rules.push_back(rule.rawValue());
        }
        return rules;
    }
    Json profileRules = Json::array();
    if (const auto it = config.find("rules"); it != config.end() && !it->is_null()) {
        if (!it->is_array()) {
            wrongKind("\"rules\" is not a list");
        }
        // Checks every item first, since the search for the MATCH rule below reads them as texts
        // without asking.
        for (const auto& item : *it) {
            if (!item.is_string()) {
                wrongKind("a rule of the profile is not a text");
            }
        }
        // Takes the list out of the configuration, so the caller has to store the result under
        // "rules" again, as makeRealConfig does at its end.
        profileRules = std::move(*it);
    }
    if (state.addedRules.empty()) {
        return profileRules;
    }
    std::optional<std::string> finalTarget;
    // The profile's rules are parsed only if an added rule needs the target, and from the end, so
    // the search stops at the last MATCH rule that has one.
    if (std::any_of(state.addedRules.begin(), state.addedRules.end(), isMatchTarget)) {
        for (auto it = profileRules.rbegin(); it != profileRules.rend(); ++it) {
            const Rule rule = Rule::parse(it->get_ref<const std::string&>(), 0);
            if (rule.ruleAction == RuleAction::MATCH && rule.ruleTarget && !rule.ruleTarget->empty()) {
                finalTarget = rule.ruleTarget;
                break;
            }
        }
    }
    Json::array_t added;
    added.reserve(state.addedRules.size());
    for (const auto& rule : state.addedRules) {
        // If the profile's last MATCH rule points to Proxy, an added rule with the target "match"
        // goes out with the target Proxy. Without such a rule in the profile the added rule stays
        // as written.
        if (finalTarget && isMatchTarget(rule)) {
            added.emplace_back(rule.copyWith({.ruleTarget = finalTarget}).rawValue());
        } else {
            added.emplace_back(rule.rawValue());
        }
    }
    // In front of the profile's own rules, in their list: the profile's
    // rules move up in place (into a larger list only when the list is full).
    auto& list = profileRules.get_ref<Json::array_t&>();
    // Added rules a, b and profile rules x, y give a, b, x, y.
    list.insert(list.begin(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return profileRules;
}

// A rough size of the configuration's text: most of it is the rule and
// proxy lists (a rule line is about 45 bytes, a proxy about 160).
std::size_t expectedYamlBytes(const Json& config) {
    const auto sizeOf = [&](const char* key) {
        const auto it = config.find(key);
        return it != config.end() && it->is_array() ? it->size() : 0;
    };
    // For 10,000 rules and 500 proxies this gives 65,536 + 480,000 + 96,000 = 641,536 bytes. A key
    // that is missing or not a list counts as 0.
    return 64 * 1024 + 48 * sizeOf("rules") + 192 * sizeOf("proxies");
}

}  // namespace

Json splitHostValue(const std::string& value) {
    Json parts = Json::array();
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = value.find_first_of(", ;", start);
        const std::size_t stop = end == std::string::npos ? value.size() : end;
        if (stop > start) {
            parts.push_back(value.substr(start, stop - start));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (parts.size() > 1) {
        return parts;
    }
    return value;
}

Json makeRealConfig(MakeRealProfileState state) {
    Json config = std::move(state.rawConfig);
    if (config.is_null()) {
        config = Json::object();
    }
    if (!config.is_object()) {
        wrongKind("the profile's configuration is not a map");
    }
    // The patch is const, and indexing a const Json does not add a missing key but requires it to
    // be there. Every key read from it below must therefore be one that toJson writes.
    const Json patch = state.realPatchConfig.toJson();
    // Room for every key added below up front. The top-level map is a list of
    // (const key, value) pairs, which its growth copies instead of moving
    // (the copy of a const key may throw), so growing it, or reserving room
    // in it, would copy the whole configuration, rule list and proxy list
    // included. The values move into a fresh list with the room instead.
    auto& topLevel = config.get_ref<Json::object_t&>();
    // At most 27 different top-level keys are written below, so 32 leaves room for five more.
    // Raise the constant when adding beyond that, or the list grows and copies everything after
    // all.
    if (topLevel.capacity() < topLevel.size() + kAddedTopLevelKeys) {
        Json::object_t roomy;
        roomy.reserve(topLevel.size() + kAddedTopLevelKeys);
        for (auto& [key, value] : topLevel) {
            roomy.emplace_back(key, std::move(value));
        }
        topLevel.swap(roomy);
    }

    // A key the profile already has keeps its place and changes only its value; a new one goes to
    // the end. The order of these lines thus shapes the text and with it the digest.
    config["external-controller"] = patch["external-controller"];
    // The controller answers only with its secret; closed, none is written.
    config["secret"] = state.realPatchConfig.externalController == ExternalControllerStatus::open
                           ? patch["secret"]
                           : Json("");
    config["external-ui"] = "";
    config["interface-name"] = "";
    config["external-ui-url"] = "";
    config["tcp-concurrent"] = patch["tcp-concurrent"];
    config["unified-delay"] = patch["unified-delay"];
    config["ipv6"] = patch["ipv6"];
    config["log-level"] = patch["log-level"];
    // The patch's values replace both zeros a few lines below. What remains of them is the
    // position: where the profile lacks these keys, they come before "keep-alive-interval".
    config["port"] = 0;
    config["socks-port"] = 0;
    config["keep-alive-interval"] = patch["keep-alive-interval"];
    config["mixed-port"] = patch["mixed-port"];
    config["port"] = patch["port"];
    config["socks-port"] = patch["socks-port"];
    config["redir-port"] = patch["redir-port"];
    config["tproxy-port"] = patch["tproxy-port"];
    config["find-process-mode"] = patch["find-process-mode"];
    config["allow-lan"] = patch["allow-lan"];
    config["mode"] = patch["mode"];

    Json& tun = mapAt(config, "tun");
    const Json& userTun = patch["tun"];
    // Only these six keys are taken from the client's settings; anything else in the profile's
    // section stays.
    for (const char* key : {"enable", "device", "dns-hijack", "stack", "route-address", "auto-route"}) {
        tun[key] = userTun[key];
    }

    config["geodata-loader"] = patch["geodata-loader"];
    sniffPortsAsText(config);
    // Makes sure the map is there for "store-selected" below and rejects a value of another kind.
    mapAt(config, "profile");

    const std::string profileId = std::to_string(state.profileId);
    setProviderPaths(config, "proxy-providers", "proxies", state.profilesPath, profileId);
    setProviderPaths(config, "rule-providers", "rules", state.profilesPath, profileId);

    config["profile"]["store-selected"] = false;
    config["geox-url"] = patch["geox-url"];
    config["global-ua"] = patch["global-ua"].is_null() ? Json(state.defaultUA) : patch["global-ua"];

    Json& hosts = mapAt(config, "hosts");
    // The client's hosts win over the profile's entries of the same name, and the profile's other
    // hosts stay.
    for (const auto& [name, value] : patch["hosts"].items()) {
        hosts[name] = splitHostValue(value.get<std::string>());
    }

    Json& dns = mapAt(config, "dns");
    const auto enable = dns.find("enable");
    // Only a real boolean true counts as enabled; a missing key or the text "true" does not. The
    // result is kept because the iterator is of no use once the section is replaced.
    const bool profileDnsEnabled = enable != dns.end() && enable->is_boolean() && enable->get<bool>();
    // The client's section replaces the profile's as a whole, with no merging of keys. The system
    // entry is added here only if the profile's DNS is off, not when an enabled one is overridden.
    if (state.overrideDns || !profileDnsEnabled) {
        Json chosen = patch["dns"];
        if (!profileDnsEnabled && !containsText(chosen["nameserver"], kSystemDns)) {
            chosen["nameserver"].push_back(kSystemDns);
        }
        Json policy = Json::object();
        for (const auto& [domain, value] : chosen["nameserver-policy"].items()) {
            policy[domain] = splitHostValue(value.get<std::string>());
        }
        chosen["nameserver-policy"] = std::move(policy);
        dns = std::move(chosen);
    }
    // Applies to whichever section was chosen above. The check for the entry avoids a second one
    // when it was just added, and a missing or null list becomes one holding this entry alone.
    if (state.appendSystemDns) {
        Json nameserver = Json::array();
        if (const auto it = dns.find("nameserver"); it != dns.end() && !it->is_null()) {
            if (!it->is_array()) {
                wrongKind("\"dns\".\"nameserver\" is not a list");
            }
            nameserver = *it;
        }
        if (!containsText(nameserver, kSystemDns)) {
            nameserver.push_back(kSystemDns);
            dns["nameserver"] = std::move(nameserver);
        }
    }

    Json rules = ruleList(config, state);
    // Custom groups replace the profile's; with none given, the profile's own remain.
    if (!state.proxyGroups.empty()) {
        Json groups = Json::array();
        for (const auto& group : state.proxyGroups) {
            groups.push_back(group.toJson());
        }
        config["proxy-groups"] = std::move(groups);
    }
    config["rules"] = std::move(rules);
    return config;
}

RealProfile makeRealProfile(MakeRealProfileState state) {
    Json config = makeRealConfig(std::move(state));
    // The size estimate reads the finished rule and proxy lists, so it has to come after
    // makeRealConfig and before the configuration is given away.
    std::string text = Yaml::instance().encode(config, expectedYamlBytes(config));
    std::string digest = StringExtension::toMd5(text);
    // Freeing the configuration (the proxies and rules, hundreds of thousands
    // of values in a large profile) costs about a third of the generation;
    // the text need not wait for it.
    dropOnWorker(std::move(config));
    return RealProfile{std::move(text), std::move(digest)};
}

QFuture<RealProfile> makeRealProfileTask(MakeRealProfileState state) {
    // Moved into the task and again into the call, so that the raw configuration is not copied on
    // its way.
    return runTask([](MakeRealProfileState s) { return makeRealProfile(std::move(s)); }, std::move(state));
}

}  // namespace brisel
