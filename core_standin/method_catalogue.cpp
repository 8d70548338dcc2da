/*
 * Carries out the client's JSON requests and sends events back over the same channel. handle()
 * parses a message and binds its id into a reply and a fail function, dispatch() finds the method
 * in a table, and the handler answers at once or, for delay tests, later from the io_context.
 * Handlers share the loaded configuration, the group selections, the measured delays and the mixed
 * proxy without a lock, so they must run on one thread. setupConfig is refused until initTandrel
 * has succeeded, because it reads the configuration from the home folder.
 */
#include "core_standin/method_catalogue.h"

#include "app/common/bounded_json.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <unordered_map>

namespace ombrix {

namespace {

using boost::asio::ip::tcp;

// Thrown by the argument helpers below and turned into an "invalid_arguments" answer by handle(),
// so handlers need no error path of their own for badly shaped arguments.
class ArgumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string textArgument(const Json& arguments, const char* what) {
    if (!arguments.is_string()) {
        throw ArgumentError(std::string("expected ") + what + " as a text");
    }
    return arguments.get<std::string>();
}

// Returns the same object it was given, so the reference lives as long as the caller's arguments.
const Json& objectArgument(const Json& arguments) {
    if (!arguments.is_object()) {
        throw ArgumentError("expected an object");
    }
    return arguments;
}

std::string textMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        throw ArgumentError(std::string("expected \"") + key + "\" as a text");
    }
    return it->get<std::string>();
}

// A higher rank is more severe. An unknown word ranks as "info", so a misspelt level in the
// configuration neither silences the log nor opens it to debug lines.
int levelRank(const std::string& level) {
    static const std::map<std::string, int> ranks = {
        {"debug", 0}, {"info", 1}, {"warning", 2}, {"error", 3}, {"silent", 4}};
    auto it = ranks.find(level);
    return it == ranks.end() ? 1 : it->second;
}

// Turns the configuration's type word into the name shown to the client; a word outside the table
// is passed through unchanged.
std::string proxyTypeName(const std::string& word) {
    static const std::map<std::string, std::string> names = {{"ss", "Shadowsocks"},
                                                             {"ssr", "ShadowsocksR"},
                                                             {"vmess", "Vmess"},
                                                             {"vless", "Vless"},
                                                             {"trojan", "Trojan"},
                                                             {"hysteria", "Hysteria"},
                                                             {"hysteria2", "Hysteria2"},
                                                             {"tuic", "Tuic"},
                                                             {"socks5", "Socks5"},
                                                             {"http", "Http"},
                                                             {"snell", "Snell"},
                                                             {"wireguard", "WireGuard"},
                                                             {"ssh", "Ssh"},
                                                             {"direct", "Direct"},
                                                             {"reject", "Reject"},
                                                             {"dns", "Dns"}};
    auto it = names.find(word);
    return it == names.end() ? word : it->second;
}

std::string isoNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Host and port of an http(s) URL; false when it has none.
bool urlTarget(const std::string& url, std::string& host, std::string& port) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return false;
    }
    std::string scheme = url.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto start = schemeEnd + 3;
    const auto end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The last '@' is the divider, so one inside the user part does not cut the host short.
    const auto at = authority.rfind('@');
    if (at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    // The default for a URL without a port; the branches below overwrite it when the authority
    // carries one.
    port = scheme == "https" ? "443" : "80";
    // An IPv6 host has colons of its own, so the port may only be looked for behind the closing
    // bracket.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') {
            port = authority.substr(close + 2);
        }
    } else {
        const auto colon = authority.rfind(':');
        // Without a colon the position is npos and substr takes the whole authority.
        host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port = authority.substr(colon + 1);
        }
    }
    return !host.empty() && !port.empty();
}

// The second number in statm is the resident size in pages, hence the multiplication. If the file
// cannot be read the result is 0.
std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

// The proxy's hooks capture this object's address, so the catalogue must not move once it is
// built. Each request the proxy reports goes to the client as one "request" event.
MethodCatalogue::MethodCatalogue(boost::asio::io_context& io, Sender send, Exit exit)
    : io_(io),
      send_(std::move(send)),
      exit_(std::move(exit)),
      proxy_(io, MixedProxy::Hooks{
                     [this](const std::string& level, const std::string& text) { log(level, text); },
                     [this](const Json& connection) {
                         sendEvents(Json::array({Json{{"type", "request"}, {"data", connection}}}));
                     }}),
      lastSampleAt_(std::chrono::steady_clock::now()),
      providersUpdatedAt_(isoNow()) {}

// Answers one request. A text that does not parse, or has no id, gets no answer, since there is no
// id to answer under; it is only noted on stderr.
void MethodCatalogue::handle(const std::string& text) {
    Json message;
    try {
        message = brisel::parseBoundedJson<Json>(text);
    } catch (const Json::exception& error) {
        std::cerr << "OmbrixCore: unreadable message: " << error.what() << "\n";
        return;
    }
    if (!message.is_object() || !message.contains("id")) {
        std::cerr << "OmbrixCore: message without an id dropped\n";
        return;
    }
    // Copied, and captured by value in the two functions below, because a delay test answers after
    // this call has returned and the message is gone.
    const Json id = message["id"];
    const Reply reply = [this, id](Json result) {
        Json out = Json::object();
        out["id"] = id;
        out["result"] = std::move(result);
        // Invalid UTF-8 is replaced instead of throwing: names and error texts can carry bytes
        // from files that were not checked for it.
        send_(out.dump(-1, ' ', false, Json::error_handler_t::replace), {});
    };
    const Fail fail = [this, id](const std::string& code, const std::string& text) {
        Json out = Json::object();
        out["id"] = id;
        out["error"] = Json{{"code", code}, {"message", text}, {"details", nullptr}};
        send_(out.dump(-1, ' ', false, Json::error_handler_t::replace), {});
    };
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
        fail("invalid_request", "a request needs a method name");
        return;
    }
    // Missing arguments become null, which the argument helpers refuse, while methods without
    // arguments never look at it.
    const Json arguments = message.value("arguments", Json());
    // These two are handled ahead of the table because a handler's reply function has no way to
    // say what happens once the answer has been written.
    if (*method == "shutdown" || *method == "crash") {
        // Answer, then end the process once the answer is out.
        Json out = Json::object();
        out["id"] = id;
        out["result"] = true;
        if (*method == "shutdown") {
            send_(out.dump(), [this] { exit_(0); });
            return;
        }
        send_(out.dump(), {});
        Json call = Json::object();
        call["method"] = "message";
        call["arguments"] = Json::array({Json{{"type", "crash"}, {"data", "crash requested by the client"}}});
        // The exit hangs on the last message. The answer was queued before it, so both have had
        // their turn when the process ends with status 2.
        send_(call.dump(), [this] { exit_(2); });
        return;
    }
    try {
        // The catch blocks below cover just the synchronous part of a handler. A handler should
        // finish checking its arguments before it replies, or the same id would be answered twice.
        dispatch(Call{method->get<std::string>(), arguments, reply, fail});
    } catch (const ArgumentError& error) {
        fail("invalid_arguments", method->get<std::string>() + ": " + error.what());
    } catch (const std::exception& error) {
        fail("internal_error", method->get<std::string>() + ": " + error.what());
    }
}

void MethodCatalogue::dispatch(const Call& call) {
    const auto& table = handlers();
    const auto handler = table.find(call.method);
    if (handler == table.end()) {
        call.fail("unknown_method", "unknown method " + call.method);
        return;
    }
    handler->second(*this, call);
}

// The lambdas capture nothing and get the core as a parameter, so a single table, built on the
// first call, serves whatever instance dispatches through it.
const std::unordered_map<std::string, MethodCatalogue::Handler>& MethodCatalogue::handlers() {
    using C = MethodCatalogue;
    static const std::unordered_map<std::string, Handler> table = {
        {"initTandrel", [](C& core, const Call& call) { core.initTandrel(call); }},
        {"getIsInit", [](C& core, const Call& call) { call.reply(core.initialised_); }},
        {"forceGc", [](C&, const Call& call) { call.reply(true); }},
        {"validateConfig",
         [](C&, const Call& call) {
             call.reply(validateConfigFile(textArgument(call.arguments, "a file path")));
         }},
        {"updateConfig",
         [](C& core, const Call& call) { call.reply(core.updateConfig(objectArgument(call.arguments))); }},
        {"setupConfig",
         [](C& core, const Call& call) { call.reply(core.setupConfig(objectArgument(call.arguments))); }},
        {"getConfig", [](C& core, const Call& call) { core.configFile(call); }},
        {"getProxies", [](C& core, const Call& call) { call.reply(core.proxiesSnapshot()); }},
        {"changeProxy",
         [](C& core, const Call& call) {
             const Json& params = objectArgument(call.arguments);
             call.reply(core.changeProxy(textMember(params, "group-name"), textMember(params, "proxy-name")));
         }},
        {"asyncTestDelay",
         [](C& core, const Call& call) { core.testDelay(objectArgument(call.arguments), call.reply); }},
        {"getTraffic",
         [](C& core, const Call& call) {
             // Anything but a literal true, including missing arguments, asks for the full
             // traffic.
             call.reply(core.trafficSince(call.arguments.is_boolean() && call.arguments.get<bool>()));
         }},
        {"getTotalTraffic", [](C& core, const Call& call) { core.totalTraffic(call); }},
        {"resetTraffic",
         [](C& core, const Call& call) {
             core.proxy_.resetTotals();
             // The sample must go back to zero together with the totals. Left at, say, 5000 bytes,
             // it would make trafficSince report 0 until the new total had passed 5000 again.
             core.lastSample_ = {};
             call.reply(true);
         }},
        {"getConnections", [](C& core, const Call& call) { core.connections(call); }},
        {"closeConnections", [](C& core, const Call& call) { core.closeConnections(call); }},
        {"resetConnections", [](C& core, const Call& call) { core.closeConnections(call); }},
        {"closeConnection",
         [](C& core, const Call& call) {
             call.reply(core.proxy_.closeConnection(textArgument(call.arguments, "a connection id")));
         }},
        {"getExternalProviders", [](C& core, const Call& call) { core.externalProviders(call); }},
        {"getExternalProvider", [](C& core, const Call& call) { core.externalProvider(call); }},
        {"updateExternalProvider", [](C& core, const Call& call) { core.refreshProvider(call, false); }},
        {"sideLoadExternalProvider", [](C& core, const Call& call) { core.refreshProvider(call, true); }},
        {"updateGeoData",
         [](C& core, const Call& call) {
             call.reply(core.updateGeoData(textArgument(call.arguments, "a geo resource name")));
         }},
        {"startLog",
         [](C& core, const Call& call) {
             core.logging_ = true;
             call.reply(true);
         }},
        {"stopLog",
         [](C& core, const Call& call) {
             core.logging_ = false;
             call.reply(true);
         }},
        {"startListener", [](C& core, const Call& call) { call.reply(core.startListener()); }},
        {"stopListener",
         [](C& core, const Call& call) {
             core.proxy_.stop();
             call.reply(true);
         }},
        {"getMemory", [](C&, const Call& call) { call.reply(residentBytes()); }},
        {"getCountryCode", [](C&, const Call& call) { call.reply(""); }},
        {"clearEffect", [](C&, const Call& call) { call.reply(""); }},
        {"updateDns", [](C&, const Call& call) { call.reply(""); }},
        {"message",
         [](C&, const Call& call) {
             // The name is in the table so that a client calling it gets this explanation instead
             // of "unknown method".
             call.fail("unsupported_method", "message is the core's own call to the client");
         }},
    };
    return table;
}

// A missing folder is answered with false, damaged geo data with an error. In both cases the home
// folder, the geo data and the initialised flag keep their earlier values.
void MethodCatalogue::initTandrel(const Call& call) {
    const Json& params = objectArgument(call.arguments);
    const std::string home = textMember(params, "home-dir");
    std::error_code error;
    if (!std::filesystem::is_directory(home, error)) {
        log("error", "home folder " + home + " does not exist");
        call.reply(false);
        return;
    }
    // The geo data the client put in place; a damaged file fails the
    // initialisation with its name and fault.
    try {
        // Opened into a local first; the member is replaced only after the whole set has been
        // read. The summary has to be taken before the move.
        GeoStore geo = GeoStore::open(home);
        log("info", geo.summary());
        geo_ = std::move(geo);
    } catch (const GeoStoreError& failure) {
        log("error", std::string("Failed to open geo data: ") + failure.what());
        call.fail("geo_data_error", failure.what());
        return;
    }
    homeDir_ = home;
    initialised_ = true;
    log("info", "Initialised in " + home);
    call.reply(true);
}

// Reads the named file afresh and leaves the active configuration alone, so the answer may differ
// from what the core is running with.
void MethodCatalogue::configFile(const Call& call) {
    const std::string path = textArgument(call.arguments, "a file path");
    try {
        const CoreConfig config = loadConfig(path);
        Json out = Json::object();
        for (const auto& [key, value] : config.document.items()) {
            // The client gets the rule list under "rule" while the file calls it "rules"; the
            // other keys keep their names.
            out[key == "rules" ? "rule" : key] = value;
        }
        call.reply(std::move(out));
    } catch (const ConfigError& error) {
        call.fail("config_error", error.what());
    }
}

void MethodCatalogue::totalTraffic(const Call& call) {
    const bool onlyProxy = call.arguments.is_boolean() && call.arguments.get<bool>();
    // The proxied share is reported as zero, in line with trafficSince.
    const TrafficTotals totals = onlyProxy ? TrafficTotals{} : proxy_.totals();
    call.reply(Json{{"up", totals.up}, {"down", totals.down}});
}

void MethodCatalogue::connections(const Call& call) {
    const TrafficTotals totals = proxy_.totals();
    Json out = Json::object();
    out["downloadTotal"] = totals.down;
    out["uploadTotal"] = totals.up;
    out["connections"] = proxy_.connections();
    out["memory"] = residentBytes();
    call.reply(std::move(out));
}

void MethodCatalogue::closeConnections(const Call& call) {
    proxy_.closeAll();
    call.reply(true);
}

// Before the first configuration the answer is an empty list, not an error.
void MethodCatalogue::externalProviders(const Call& call) {
    Json list = Json::array();
    if (config_) {
        for (const auto& provider : config_->providers) {
            list.push_back(providerJson(provider));
        }
    }
    call.reply(std::move(list));
}

void MethodCatalogue::externalProvider(const Call& call) {
    const std::string name = textArgument(call.arguments, "a provider name");
    // Stays null when no provider matches, and that null is the answer for an unknown name.
    Json found;
    if (config_) {
        for (const auto& provider : config_->providers) {
            if (provider.name == name) {
                found = providerJson(provider);
            }
        }
    }
    call.reply(std::move(found));
}

// Serves two methods with different argument shapes: an update takes the bare provider name, a
// side load an object with "providerName" and "data".
void MethodCatalogue::refreshProvider(const Call& call, bool sideLoad) {
    const std::string name = sideLoad ? textMember(objectArgument(call.arguments), "providerName")
                                      : textArgument(call.arguments, "a provider name");
    const std::string data = sideLoad ? textMember(call.arguments, "data") : std::string();
    // Points into the active configuration, so it must not be kept beyond this call: setupConfig
    // replaces the list.
    const ProviderEntry* provider = nullptr;
    if (config_) {
        for (const auto& p : config_->providers) {
            if (p.name == name) provider = &p;
        }
    }
    if (provider == nullptr) {
        // The outcome travels as the result text: empty means success, anything else is the reason
        // it failed. The error form of an answer is not used for this.
        call.reply("provider " + name + " not found");
        return;
    }
    const std::string outcome = sideLoad ? providerStore_.sideLoad(*provider, data, isoNow())
                                         : providerStore_.update(*provider, homeDir_, isoNow());
    if (!outcome.empty()) {
        log("warning", "provider " + name + ": " + outcome);
        call.reply(outcome);
        return;
    }
    // The answer is queued ahead of the event, so the client learns that its request succeeded
    // before it is told to look at the provider again.
    call.reply("");
    sendEvents(Json::array({Json{{"type", "loaded"}, {"data", name}}}));
}

// An event is a call in the other direction: it has a method but no id, and its arguments are a
// list, so several events can share one message.
void MethodCatalogue::sendEvents(Json events) {
    Json call = Json::object();
    call["method"] = "message";
    call["arguments"] = std::move(events);
    send_(call.dump(-1, ' ', false, Json::error_handler_t::replace), {});
}

// With the threshold at "warning" (2), an "info" line (1) is dropped and an "error" line (3) goes
// out. Nothing is kept for later: lines logged while logging is off are lost.
void MethodCatalogue::log(const std::string& level, const std::string& text) {
    if (!logging_ || levelRank(level) < levelRank(logLevel_) || logLevel_ == "silent") {
        return;
    }
    sendEvents(Json::array({Json{{"type", "log"}, {"data", Json{{"LogLevel", level}, {"Payload", text}}}}}));
}

// Picks the member a group uses now: first a selection that still holds, then the fastest measured
// member for the automatic types, then the first member. LoadBalance, Relay and empty groups have
// no single member and give an empty text.
std::string MethodCatalogue::currentOf(const GroupEntry& group) const {
    if (group.members.empty() || group.type == "LoadBalance" || group.type == "Relay") {
        return {};
    }
    auto chosen = selections_.find(group.name);
    // Selections can come straight from the client's map and may name a proxy the group does not
    // have, so membership is tested at each use rather than when they are stored.
    if (chosen != selections_.end() &&
        std::find(group.members.begin(), group.members.end(), chosen->second) != group.members.end()) {
        return chosen->second;
    }
    if (group.type == "URLTest" || group.type == "Fallback") {
        // The fastest member measured under the group's test address.
        auto byUrl = delays_.find(group.testUrl.empty() ? testUrl_ : group.testUrl);
        std::string best;
        int bestDelay = 0;
        if (byUrl != delays_.end()) {
            for (const auto& member : group.members) {
                auto it = byUrl->second.find(member);
                // Failed tests are stored as -1 and must not win as the smallest number. With A at
                // 120, B at -1 and C at 80, A is taken first, B is skipped and C replaces A.
                if (it != byUrl->second.end() && it->second > 0 && (best.empty() || it->second < bestDelay)) {
                    best = member;
                    bestDelay = it->second;
                }
            }
        }
        if (!best.empty()) {
            return best;
        }
    }
    // Reached by selectors without a valid selection and by automatic groups nobody has measured
    // yet.
    return group.members.front();
}

// Lists the built-in proxies, the configured ones and the groups in the shape the client reads.
// changeProxy and testDelay work from the same listing, so they accept the names the client was
// shown.
Json MethodCatalogue::proxiesSnapshot() const {
    Json proxies = Json::object();
    Json all = Json::array();
    // Members go straight to the end of the ordered object: its own
    // insertion looks each key up along the members before it, which is
    // quadratic over a listing of ten thousand. A repeated name keeps its
    // first place and takes the last entry, as that insertion would.
    auto& members = static_cast<std::vector<Json::object_t::value_type, Json::object_t::allocator_type>&>(
        proxies.get_ref<Json::object_t&>());
    // Maps a name to its index in the members. Indexes stay right when the vector grows, where
    // pointers or references to its elements would not.
    std::unordered_map<std::string, std::size_t> placed;
    const auto add = [&](const std::string& name, Json entry) {
        const auto [at, added] = placed.try_emplace(name, members.size());
        if (added) {
            members.emplace_back(name, std::move(entry));
        } else {
            members[at->second].second = std::move(entry);
        }
        all.push_back(name);
    };
    const auto plain = [](const std::string& name, const std::string& type, bool udp) {
        Json entry = Json::object();
        entry["name"] = name;
        entry["type"] = type;
        entry["udp"] = udp;
        entry["history"] = Json::array();
        return entry;
    };
    const auto groupJson = [&](const GroupEntry& group) {
        Json entry = Json::object();
        entry["name"] = group.name;
        entry["type"] = group.type;
        // Only groups carry this key, and changeProxy and testDelay rely on it to tell a group
        // from a single proxy.
        entry["all"] = group.members;
        entry["now"] = currentOf(group);
        entry["hidden"] = group.hidden;
        entry["icon"] = group.icon;
        if (!group.testUrl.empty()) {
            entry["testUrl"] = group.testUrl;
        }
        entry["udp"] = true;
        entry["history"] = Json::array();
        return entry;
    };
    add("DIRECT", plain("DIRECT", "Direct", true));
    add("REJECT", plain("REJECT", "Reject", true));
    bool hasGlobal = false;
    // Collects the names for the built-in GLOBAL group in listing order, so DIRECT is its first
    // member and its choice until something else is selected.
    std::vector<std::string> everything = {"DIRECT", "REJECT"};
    if (config_) {
        for (const auto& proxy : config_->proxies) {
            add(proxy.name, plain(proxy.name, proxyTypeName(proxy.type), proxy.udp));
            everything.push_back(proxy.name);
        }
        for (const auto& group : config_->groups) {
            add(group.name, groupJson(group));
            everything.push_back(group.name);
            hasGlobal = hasGlobal || group.name == "GLOBAL";
        }
    }
    // A GLOBAL group from the configuration takes precedence; the built-in selector is added only
    // when there is none.
    if (!hasGlobal) {
        add("GLOBAL", groupJson(GroupEntry{"GLOBAL", "Selector", everything, {}, {}, false}));
    }
    Json out = Json::object();
    out["proxies"] = std::move(proxies);
    out["all"] = std::move(all);
    return out;
}

// Returns an empty text on success and the reason otherwise. Going through the snapshot lets the
// built-in GLOBAL group be changed too, though it is not in the configuration.
std::string MethodCatalogue::changeProxy(const std::string& groupName, const std::string& proxyName) {
    const auto snapshot = proxiesSnapshot();
    const auto entry = snapshot["proxies"].find(groupName);
    if (entry == snapshot["proxies"].end() || !entry->contains("all")) {
        return "group " + groupName + " not found";
    }
    const std::string type = (*entry)["type"].get<std::string>();
    if (type != "Selector" && type != "URLTest" && type != "Fallback") {
        return "group " + groupName + " does not take a selection";
    }
    // An empty name removes the pin from an automatic group. A Selector has no choice of its own
    // to return to, so there the empty name goes on to the membership test.
    if (proxyName.empty() && type != "Selector") {
        selections_.erase(groupName);  // back to the core's own choice
        return {};
    }
    const auto& members = (*entry)["all"];
    if (std::find(members.begin(), members.end(), Json(proxyName)) == members.end()) {
        return "proxy " + proxyName + " is not in group " + groupName;
    }
    // Stored by name and not tied to the configuration's objects; currentOf reads it on the next
    // snapshot.
    selections_[groupName] = proxyName;
    log("info", "[" + groupName + "] selected " + proxyName);
    return {};
}

// Loads config.yaml from the home folder and makes it the active configuration. The result is
// empty on success and the reason otherwise.
std::string MethodCatalogue::setupConfig(const Json& arguments) {
    if (!initialised_) {
        return "Core is not initialised";
    }
    const std::string path = (std::filesystem::path(homeDir_) / "config.yaml").string();
    // Loaded into a local, so a rejected file leaves the running configuration, the selections and
    // the port as they were.
    CoreConfig config;
    try {
        config = loadConfig(path);
    } catch (const ConfigError& error) {
        log("error", std::string("configuration rejected: ") + error.what());
        return error.what();
    }
    // The client's map replaces the selections completely; groups it does not mention fall back to
    // their default member.
    selections_.clear();
    if (auto map = arguments.find("selected-map"); map != arguments.end() && map->is_object()) {
        for (const auto& [group, proxy] : map->items()) {
            if (proxy.is_string()) {
                selections_[group] = proxy.get<std::string>();
            }
        }
    }
    if (auto url = arguments.find("test-url");
        url != arguments.end() && url->is_string() && !url->get<std::string>().empty()) {
        testUrl_ = url->get<std::string>();
    }
    // Has to be compared before the next line overwrites the old port, and read before the
    // configuration is moved away below.
    const bool portChanged = config.mixedPort != mixedPort_;
    mixedPort_ = config.mixedPort;
    logLevel_ = config.logLevel;
    config_ = std::move(config);
    providersUpdatedAt_ = isoNow();
    // Must follow the assignment of config_, which it reads; the moved-from local no longer holds
    // the providers.
    providerStore_.load(*config_, homeDir_, providersUpdatedAt_);
    log("info", "Initial configuration complete, total time: 0ms");
    // A listener that is not running stays off: a new configuration changes its port but does not
    // start it.
    if (portChanged && proxy_.running()) {
        startListener();
    }
    Json loaded = Json::array();
    for (const auto& provider : config_->providers) {
        // Of the providers, just the proxy kind is announced here. They go out together in one
        // message, and none is sent when the list is empty.
        if (provider.kind == "Proxy") {
            loaded.push_back(Json{{"type", "loaded"}, {"data", provider.name}});
        }
    }
    if (!loaded.empty()) {
        sendEvents(std::move(loaded));
    }
    return {};
}

// Changes single settings of the running core without reading the file again. Only the port and
// the log level are taken up; other keys have no effect.
std::string MethodCatalogue::updateConfig(const Json& arguments) {
    if (auto port = arguments.find("mixed-port"); port != arguments.end()) {
        // The range is tested on the wide type, so a number such as 70000 is refused instead of
        // being cut down by the narrower conversion that follows.
        if (!port->is_number_integer() || port->get<long long>() < 0 || port->get<long long>() > 65535) {
            return "mixed-port must be a port number";
        }
        const int wanted = port->get<int>();
        if (wanted != mixedPort_) {
            // Set before the restart because startListener takes the port from this member. Asking
            // for the current port skips the restart.
            mixedPort_ = wanted;
            if (proxy_.running() && !startListener()) {
                return "cannot listen on mixed port " + std::to_string(wanted);
            }
        }
    }
    if (auto level = arguments.find("log-level"); level != arguments.end() && level->is_string()) {
        logLevel_ = level->get<std::string>();
    }
    return {};
}

// Also serves as the restart after a port change. The port is narrowed to 16 bits here, so whoever
// sets mixedPort_ has to keep it within 0 to 65535.
bool MethodCatalogue::startListener() {
    std::string error;
    if (!proxy_.start(static_cast<std::uint16_t>(mixedPort_), error)) {
        // Written to stderr as well, since log() sends nothing while the client has logging
        // switched off.
        std::cerr << "OmbrixCore: " << error << "\n";
        log("error", error);
        return false;
    }
    return true;
}

// Measures how long a TCP connection takes: to the server of the proxy the name leads to, or for
// DIRECT to the host of the test address. No request is sent through the proxy. The answer comes
// later, from the io_context, with -1 for a failure or a timeout.
void MethodCatalogue::testDelay(const Json& arguments, const Reply& reply) {
    const std::string name = textMember(arguments, "proxy-name");
    const std::string url = arguments.contains("test-url") && arguments["test-url"].is_string()
                                ? arguments["test-url"].get<std::string>()
                                : std::string();
    long long timeoutMs = 5000;
    if (auto t = arguments.find("timeout"); t != arguments.end() && t->is_number()) {
        // A timeout of 0 becomes 1 ms and one of 90000 becomes 60000 ms, so a test can neither run
        // without limit nor get a negative wait.
        timeoutMs = std::clamp(static_cast<long long>(t->get<double>()), 1LL, 60000LL);
    }
    // How many delay tests this core holds with this one, for the tests
    // that check how many a client keeps outstanding.
    const int heldWithThis = ++delaysInFlight_;
    // Captures copies, because it runs after testDelay has returned and its arguments are gone.
    // The delay is stored before the answer goes out, so a listing requested on receiving it
    // already shows the effect.
    const auto finish = [this, reply, name, url, heldWithThis](int value) {
        --delaysInFlight_;
        delays_[url.empty() ? testUrl_ : url][name] = value;
        Json delay = Json::object();
        delay["name"] = name;
        delay["url"] = url;
        delay["value"] = value;
        // The answer carries the extra count; the event that follows carries the plain delay.
        Json answer = delay;
        answer["in-flight"] = heldWithThis;
        reply(answer);
        sendEvents(Json::array({Json{{"type", "delay"}, {"data", delay}}}));
    };

    // Follow group selections down to the proxy in use.
    std::string leaf = name;
    const ProxyEntry* proxy = nullptr;
    const Json snapshot = proxiesSnapshot();
    // Groups may contain groups, and a configuration could make them point at each other. After 32
    // steps the walk stops on a group name, which matches no proxy below and so ends as a failure.
    for (int depth = 0; depth < 32; ++depth) {
        auto entry = snapshot["proxies"].find(leaf);
        if (entry == snapshot["proxies"].end()) {
            // Also reached through a group without a single current member: its "now" is empty,
            // and no entry is found under that.
            leaf.clear();
            break;
        }
        if (!entry->contains("all")) {
            break;
        }
        leaf = (*entry)["now"].get<std::string>();
    }
    if (config_) {
        for (const auto& candidate : config_->proxies) {
            if (candidate.name == leaf) {
                proxy = &candidate;
            }
        }
    }
    std::string host;
    std::string port;
    // Host and port are copied out here, so the probe does not depend on the configuration staying
    // loaded while it runs.
    if (proxy != nullptr && !proxy->server.empty()) {
        host = proxy->server;
        // Names that lead neither to a configured server nor to DIRECT, such as REJECT, end here,
        // as does DIRECT with a test address that has no host.
        port = std::to_string(proxy->port);
    } else if (leaf != "DIRECT" || !urlTarget(url.empty() ? testUrl_ : url, host, port)) {
        // Posted rather than called, so that this path too answers after testDelay has returned,
        // like the ones that wait for the network.
        boost::asio::post(io_, [finish] { finish(-1); });
        return;
    }

    // Held through a shared_ptr by each pending callback, so the socket, resolver and timer live
    // until the last of them has run.
    struct Probe {
        explicit Probe(boost::asio::io_context& io) : resolver(io), socket(io), timer(io) {}
        tcp::resolver resolver;
        tcp::socket socket;
        boost::asio::steady_timer timer;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        bool done = false;
    };
    auto probe = std::make_shared<Probe>(io_);
    // Timer, resolver and connection race to get here, and the first to arrive decides. The others
    // arrive later, some because of the cancelling below, and stop at the done flag, which keeps
    // finish to one run.
    const auto complete = [probe, finish](bool ok) {
        if (probe->done) {
            return;
        }
        probe->done = true;
        probe->timer.cancel();
        probe->resolver.cancel();
        boost::system::error_code ignored;
        probe->socket.close(ignored);
        // The clock started when the probe was made, so the time for resolving the name is part of
        // the result.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - probe->started)
                                 .count();
        // A connection within the same millisecond counts as 0, which currentOf would treat as not
        // measured, so it is raised to 1.
        finish(ok ? static_cast<int>(std::max<long long>(1, elapsed)) : -1);
    };
    probe->timer.expires_after(std::chrono::milliseconds(timeoutMs));
    probe->timer.async_wait([complete](const boost::system::error_code& error) {
        // Cancelling the timer also runs this callback, with an error; only a timer that really
        // expired means a timeout.
        if (!error) {
            complete(false);
        }
    });
    probe->resolver.async_resolve(
        host, port,
        [probe, complete](const boost::system::error_code& error, tcp::resolver::results_type results) {
            // The timer can fire while a successful resolver result is already waiting to be
            // delivered. Without the test for done, the connection would start on a probe that has
            // been closed and answered.
            if (error || probe->done) {
                complete(false);
                return;
            }
            // Tries the resolved addresses one after another until one connects, all within the
            // one timeout.
            boost::asio::async_connect(probe->socket, results,
                                       [complete](const boost::system::error_code& error,
                                                  const tcp::endpoint&) { complete(!error); });
        });
}

Json MethodCatalogue::providerJson(const ProviderEntry& provider) const {
    Json out = Json::object();
    out["name"] = provider.name;
    out["type"] = provider.kind;
    // A provider without a path is reported with null rather than an empty text.
    out["path"] = provider.path.empty() ? Json() : Json(provider.path);
    const ProviderStore::State state = providerStore_.state(provider.name);
    out["count"] = state.count;
    out["vehicle-type"] = provider.vehicle;
    // A provider with no update time of its own shows the time the configuration was loaded.
    out["update-at"] = state.updatedAt.empty() ? providersUpdatedAt_ : state.updatedAt;
    return out;
}

// Reports through two "geoUpdate" events, one that opens the update and one that closes it with
// "skipped" or "error". The returned text is non-empty only for an unknown resource; a damaged or
// missing file shows up in the closing event.
std::string MethodCatalogue::updateGeoData(const std::string& name) {
    const GeoFile* file = geoFileOf(name);
    if (file == nullptr) {
        return "unknown geo resource " + name;
    }
    sendEvents(
        Json::array({Json{{"type", "geoUpdate"}, {"data", Json{{"type", name}, {"updating", true}}}}}));
    // A held resource gets its opening event and an empty, successful answer, but no closing
    // event.
    if (name == heldGeoUpdate_) {
        return {};
    }
    std::error_code error;
    // Without initialisation there is no home folder to look in, so the file counts as missing.
    const bool present =
        initialised_ && std::filesystem::is_regular_file(std::filesystem::path(homeDir_) / file->name, error);
    Json outcome = Json{{"type", name}, {"updating", false}};
    if (present) {
        // This core has no download of its own: the file in place stays,
        // if it still reads.
        try {
            checkGeoFile(homeDir_, *file);
            outcome["skipped"] = true;
        } catch (const GeoStoreError& failure) {
            outcome["error"] = failure.what();
        }
    } else {
        outcome["error"] = std::string(file->name) + " is missing from the home folder";
    }
    // Posted so that the closing event follows the answer, which is sent when this function
    // returns. The outcome is captured by value because the local is gone by then.
    boost::asio::post(io_, [this, outcome] {
        sendEvents(Json::array({Json{{"type", "geoUpdate"}, {"data", outcome}}}));
    });
    return {};
}

// Gives bytes per second since the previous call. Each full call moves the sample forward, so two
// callers polling in turn would each see the rate since the other's call; a proxy-only call leaves
// the sample alone.
Json MethodCatalogue::trafficSince(bool onlyProxy) {
    if (onlyProxy) {
        // Everything here goes DIRECT: no proxied traffic to count.
        return Json{{"up", 0}, {"down", 0}};
    }
    const auto now = std::chrono::steady_clock::now();
    // At least a millisecond is assumed, so two calls in quick succession do not divide by zero.
    const double seconds = std::max(1e-3, std::chrono::duration<double>(now - lastSampleAt_).count());
    const TrafficTotals totals = proxy_.totals();
    // From 1000 to 4000 bytes in 2 seconds gives 1500. A total that has not grown gives 0, which
    // also keeps the unsigned subtraction from wrapping around.
    const auto rate = [seconds](std::uint64_t current, std::uint64_t previous) {
        return current > previous
                   ? static_cast<std::uint64_t>(static_cast<double>(current - previous) / seconds)
                   : std::uint64_t{0};
    };
    Json out = Json{{"up", rate(totals.up, lastSample_.up)}, {"down", rate(totals.down, lastSample_.down)}};
    lastSample_ = totals;
    lastSampleAt_ = now;
    return out;
}

// Runs when the link to the client has closed, just before the io_context is stopped, so it sends
// nothing.
void MethodCatalogue::shutdown() { proxy_.stop(); }

}  // namespace ombrix
