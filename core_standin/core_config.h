// The stand-in core's view of a configuration file: reading the YAML, checking
// it, turning it into JSON, and the model of proxies, groups and providers
// that the core serves from it.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrix {

using Json = nlohmann::ordered_json;

// A configuration that cannot be read or is not valid; what() is the complaint.
class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ProxyEntry {
    std::string name;
    std::string type;  // the configuration word, such as "ss"
    std::string server;
    int port = 0;
    bool udp = false;
};

struct GroupEntry {
    std::string name;
    std::string type;  // "Selector", "URLTest", "Fallback", "LoadBalance" or "Relay"
    std::vector<std::string> members;
    std::string testUrl;
    std::string icon;
    bool hidden = false;
};

struct ProviderEntry {
    std::string name;
    std::string kind;     // "Proxy" or "Rule"
    std::string vehicle;  // "HTTP", "File" or "Inline"
    std::string path;
    std::string behavior;
    std::string url;  // HTTP providers
};

struct CoreConfig {
    Json document;  // the whole file as JSON, keys in file order
    int mixedPort = 7890;
    std::string mode = "rule";
    std::string logLevel = "info";
    std::vector<ProxyEntry> proxies;
    std::vector<GroupEntry> groups;
    std::vector<ProviderEntry> providers;
};

// The group type word of a configuration ("select", "url-test", ...) in the
// core's own naming ("Selector", "URLTest", ...); absent for other words.
std::optional<std::string> groupTypeName(const std::string& word);

// Reads and checks a configuration file; throws ConfigError with the
// complaint when it cannot be read or is not valid.
CoreConfig loadConfig(const std::string& path);

// The complaint about a configuration file, empty when it is valid.
std::string validateConfigFile(const std::string& path);

// YAML text to JSON: quoted scalars stay texts, plain ones become numbers,
// booleans or null where they read as such.
Json yamlTextToJson(const std::string& text);

}  // namespace ombrix
