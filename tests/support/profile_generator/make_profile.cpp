// brisel_make_profile: deterministic subscription profiles of any size for
// tests and benchmarks.
//
//   brisel_make_profile --proxies 10000 --groups 100 --rules 100000 [--seed 1] [--json] [-o FILE]
//
// Writes a configuration in the proxy core's YAML form (block style, every
// text double-quoted) or, with --json, the same document as JSON: the shape
// the core reports for a parsed profile. The same arguments always give the
// same bytes on every machine, so figures measured on the output compare
// across runs. The benchmarks' large profile is 10,000 proxies, 100 groups and
// 100,000 rules (about 6.4 MB of YAML).

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// SplitMix64: small, fast and the same everywhere (unlike the standard
// library's distributions).
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        // The state moves by a fixed odd step and wraps modulo 2^64, which is well defined for
        // unsigned integers. The output is mixed from a copy, so any seed works, 0 included.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A number in [0, bound); bound > 0.
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

  private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 8> kTypes = {"ss",        "vmess", "trojan", "vless",
                                                    "hysteria2", "tuic",  "socks5", "http"};
constexpr std::array<std::string_view, 8> kCountries = {
    "\xF0\x9F\x87\xAD\xF0\x9F\x87\xB0 \xE9\xA6\x99\xE6\xB8\xAF",              // HK
    "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 \xE6\x97\xA5\xE6\x9C\xAC",              // JP
    "\xF0\x9F\x87\xB8\xF0\x9F\x87\xAC \xE6\x96\xB0\xE5\x8A\xA0\xE5\x9D\xA1",  // SG
    "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 \xE7\xBE\x8E\xE5\x9B\xBD",              // US
    "\xF0\x9F\x87\xB9\xF0\x9F\x87\xBC \xE5\x8F\xB0\xE6\xB9\xBE",              // TW
    "\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7 \xE9\x9F\xA9\xE5\x9B\xBD",              // KR
    "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Deutschland",                           // DE
    "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7 UK",                                    // GB
};
constexpr std::array<std::string_view, 8> kActions = {
    "DOMAIN", "DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "IP-CIDR", "IP-CIDR6", "GEOIP", "PROCESS-NAME", "DST-PORT"};
constexpr std::array<std::string_view, 4> kGroupTypes = {"select", "url-test", "fallback", "load-balance"};
constexpr std::array<std::string_view, 4> kGeoCodes = {"CN", "US", "JP", "LAN"};

// Pads but never cuts: padded(42, 5) gives "00042", while padded(123456, 5) stays "123456".
std::string padded(std::uint64_t value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

// Exactly `width` digits, filled from the right. Higher digits that don't fit are dropped:
// hex(255, 4) is "00ff", hex(0x12345, 4) is "2345".
std::string hex(std::uint64_t value, int width) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 15];
    }
    return text;
}

// Builds proxy `i` mostly from its index; only passwords and the tail of the uuid are random. How
// many numbers are drawn depends on the type (none for socks5 and http), and the generator is
// shared with the groups and rules, so one more draw here changes everything random that follows.
Json proxy(std::size_t i, Random& random) {
    const std::string_view type = kTypes[i % kTypes.size()];
    Json p = Json::object();
    // The country repeats every eight proxies; the index is what makes the name unique, and groups
    // refer to proxies by that name. Proxy 10 takes country 2 and ends in "00010".
    p["name"] = std::string(kCountries[i % kCountries.size()]) + " " + padded(i, 5);
    p["type"] = type;
    p["server"] = "node" + std::to_string(i) + ".example.net";
    // Stays within 10000 to 59999: proxy 50000 is back at 10000.
    p["port"] = 10000 + i % 50000;
    if (type == "ss") {
        p["cipher"] = "aes-128-gcm";
        p["password"] = "pw" + std::to_string(random.below(1000000000));
        p["udp"] = true;
    } else if (type == "vmess" || type == "vless") {
        // The index fills the first eight digits and 48 random bits the last twelve, so proxy 25,
        // a vmess one, starts with "00000019-0000-4000-8000-".
        p["uuid"] = hex(i, 8) + "-0000-4000-8000-" + hex(random.below(1ULL << 48), 12);
        p["tls"] = true;
        p["network"] = "ws";
        p["ws-opts"] = Json{{"path", "/ws" + std::to_string(i)},
                            {"headers", Json{{"Host", "cdn" + std::to_string(i % 7) + ".example.org"}}}};
        if (type == "vmess") {
            p["alterId"] = 0;
            p["cipher"] = "auto";
        }
    } else if (type == "trojan" || type == "hysteria2" || type == "tuic") {
        p["password"] = "pw" + std::to_string(random.below(1000000000));
        p["sni"] = "sni" + std::to_string(i % 13) + ".example.org";
        p["skip-cert-verify"] = false;
    } else {
        p["username"] = "user";
        p["password"] = "pass";
    }
    return p;
}

// The index fixes the kind of rule and its match value, apart from the GEOIP code; the target is
// random. A group is drawn first, then one time in three it is kept, replaced by DIRECT or
// replaced by REJECT. Without groups the first draw is skipped and DIRECT stands in for the group.
std::string rule(std::size_t i, const std::vector<std::string>& groups, Random& random) {
    const std::string_view action = kActions[i % kActions.size()];
    std::string target = groups.empty() ? "DIRECT" : groups[random.below(groups.size())];
    switch (random.below(3)) {
        case 1:
            target = "DIRECT";
            break;
        case 2:
            target = "REJECT";
            break;
        default:
            break;
    }
    const std::string n = std::to_string(i);
    if (action == "IP-CIDR") {
        return "IP-CIDR," + std::to_string(10 + i % 200) + "." + std::to_string(i % 256) + "." +
               std::to_string((i / 256) % 256) + ".0/24," + target + ",no-resolve";
    }
    if (action == "IP-CIDR6") {
        std::string group = hex(i % 65536, 4);
        // Drops leading zeros, as in "0104" to "104" for rule 260. The bound of size - 1 keeps one
        // digit even if all are zero, where find_first_not_of returns npos.
        group.erase(0, std::min(group.find_first_not_of('0'), group.size() - 1));
        return "IP-CIDR6,2001:db8:" + group + "::/48," + target + ",no-resolve";
    }
    if (action == "GEOIP") {
        return "GEOIP," + std::string(kGeoCodes[random.below(kGeoCodes.size())]) + "," + target;
    }
    if (action == "PROCESS-NAME") {
        return "PROCESS-NAME,app" + n + ".exe," + target;
    }
    if (action == "DST-PORT") {
        // Ports from 1000 to 60999, all valid in 16 bits.
        return "DST-PORT," + std::to_string(1000 + i % 60000) + "," + target;
    }
    return std::string(action) + ",site" + n + ".example" + std::to_string(i % 97) + ".com," + target;
}

// One generator serves proxies, groups and rules in that order. The order of the draws is
// therefore part of the output: moving a step or changing one count also alters the random choices
// after it.
Json build(std::size_t proxies, std::size_t groups, std::size_t rules, std::uint64_t seed) {
    Random random(seed);
    Json proxyList = Json::array();
    std::vector<std::string> names;
    names.reserve(proxies);
    for (std::size_t i = 0; i < proxies; ++i) {
        proxyList.push_back(proxy(i, random));
        names.push_back(proxyList.back()["name"].get<std::string>());
    }

    // Each group takes up to 50 distinct proxies: a partial shuffle of one
    // shared index list.
    std::vector<std::size_t> order(names.size());
    // The list is not reset between groups. Swaps keep it a permutation of all indices, so each
    // group still gets distinct members.
    std::iota(order.begin(), order.end(), std::size_t{0});
    Json groupList = Json::array();
    std::vector<std::string> groupNames;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::string_view type = kGroupTypes[g % kGroupTypes.size()];
        Json members = Json::array();
        const std::size_t take = std::min<std::size_t>(order.size(), 50);
        for (std::size_t k = 0; k < take; ++k) {
            // Slot k is swapped with a random slot from k to the end, so slots already taken are
            // not drawn again. With three proxies the bounds are 3, 2 and 1; k stays below the
            // size, so the bound is never 0.
            std::swap(order[k], order[k + random.below(order.size() - k)]);
            members.push_back(names[order[k]]);
        }
        // Without any proxies a group would be empty, so it gets the built-in DIRECT.
        if (members.empty()) {
            members.push_back("DIRECT");
        }
        groupNames.push_back("Group " + padded(g, 3));
        Json group = Json::object();
        group["name"] = groupNames.back();
        group["type"] = type;
        group["proxies"] = std::move(members);
        // The other three types measure their members, so they need a test address and an
        // interval.
        if (type != "select") {
            group["url"] = "http://127.0.0.1:9/generate_204";
            group["interval"] = 300;
        }
        groupList.push_back(std::move(group));
    }
    if (!groupList.empty()) {
        // The first group chooses among the others.
        Json members = Json::array();
        // Starts at 1 so that the group doesn't contain itself. The others hold only proxies or
        // DIRECT, so no cycle can form. Three groups give "Group 001", "Group 002" and DIRECT; a
        // single group gives DIRECT alone.
        for (std::size_t g = 1; g < groupNames.size(); ++g) {
            members.push_back(groupNames[g]);
        }
        members.push_back("DIRECT");
        groupList[0]["proxies"] = std::move(members);
    }

    Json ruleList = Json::array();
    // Leaves room for the closing MATCH, so the total is exactly `rules`. Writing it as i + 1 <
    // rules also avoids rules - 1, which would wrap to a huge number for 0.
    for (std::size_t i = 0; i + 1 < rules; ++i) {
        ruleList.push_back(rule(i, groupNames, random));
    }
    if (rules > 0) {
        // MATCH accepts all traffic and rules are tried from the top, so it has to come last.
        ruleList.push_back("MATCH," + (groupNames.empty() ? std::string("DIRECT") : groupNames.front()));
    }

    // The ordered JSON type keeps keys as inserted, so the order of these assignments is the order
    // in the file.
    Json doc = Json::object();
    doc["mixed-port"] = 7890;
    doc["allow-lan"] = false;
    doc["mode"] = "rule";
    doc["log-level"] = "info";
    doc["dns"] = Json{{"enable", true},
                      {"ipv6", false},
                      {"enhanced-mode", "fake-ip"},
                      {"nameserver", Json::array({"https://doh.example.org/dns-query", "223.5.5.5"})}};
    doc["proxies"] = std::move(proxyList);
    doc["proxy-groups"] = std::move(groupList);
    doc["rules"] = std::move(ruleList);
    return doc;
}

// Block-style YAML: maps and lists indented by two, texts as JSON strings
// (a double-quoted YAML scalar reads them back unchanged).
class YamlOut {
  public:
    explicit YamlOut(std::string& out) : out_(out) {}

    void document(const Json& value) { block(value, 0); }

  private:
    // Empty maps and lists don't count as nested: block() would write nothing for them, and the
    // key would read back as null. scalar() writes them as {} or [] instead.
    static bool nested(const Json& value) { return value.is_structured() && !value.empty(); }

    void scalar(const Json& value) {
        if (value.is_object()) {
            out_ += "{}";
        } else if (value.is_array()) {
            out_ += "[]";
        } else {
            // The last argument turns off ASCII escaping, so flags and Chinese names stay as
            // UTF-8. Numbers and booleans come out bare, texts in double quotes.
            out_ += value.dump(-1, ' ', false);
        }
    }

    void pad(int indent) { out_.append(static_cast<std::size_t>(indent) * 2, ' '); }

    // Leaves the indentation before the key to the caller, because the first key of a list item
    // follows its dash on the same line. Keys are written unquoted, so they must be plain YAML
    // words, as the ones from build() are.
    void entry(const std::string& key, const Json& value, int indent) {
        out_ += key;
        if (nested(value)) {
            out_ += ":\n";
            block(value, indent + 1);
        } else {
            out_ += ": ";
            scalar(value);
            out_ += '\n';
        }
    }

    // `value` must be a map or a list. The top level starts at indent 0, and each nested container
    // goes one level deeper.
    void block(const Json& value, int indent) {
        if (value.is_object()) {
            for (const auto& [key, item] : value.items()) {
                pad(indent);
                entry(key, item, indent);
            }
            return;
        }
        for (const auto& item : value) {
            pad(indent);
            out_ += "- ";
            if (item.is_object() && !item.empty()) {
                // "- " is as wide as one indent level, so the first key goes right after it and
                // later keys are padded by indent + 1 to line up. In `proxies`, at indent 1, the
                // dash sits in column 2 and every key in column 4.
                bool first = true;
                for (const auto& [key, field] : item.items()) {
                    if (!first) {
                        pad(indent + 1);
                    }
                    first = false;
                    entry(key, field, indent + 1);
                }
            } else if (nested(item)) {
                out_ += '\n';
                block(item, indent + 1);
            } else {
                scalar(item);
                out_ += '\n';
            }
        }
    }

    std::string& out_;
};

std::uint64_t number(std::string_view flag, std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "10k". A sign, a leading space, an empty text or
    // a value beyond 64 bits already fails in from_chars.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument(std::string(flag) + " needs a whole number, not \"" + std::string(text) +
                                    "\"");
    }
    return value;
}

constexpr const char* kUsage =
    "usage: brisel_make_profile [--proxies N] [--groups G] [--rules R] [--seed S] [--json] [-o FILE]\n";

}  // namespace

int main(int argc, char** argv) {
    std::size_t proxies = 1000;
    std::size_t groups = 20;
    std::size_t rules = 10000;
    std::uint64_t seed = 1;
    bool json = false;
    std::string output;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // Takes the next argument and moves `i` past it, so the loop doesn't read the value as
            // a flag: for "--proxies 500" at i = 1, `i` becomes 2 and the loop goes on at 3.
            const auto value = [&]() -> std::string_view {
                if (i + 1 >= argc) {
                    throw std::invalid_argument(std::string(arg) + " needs a value");
                }
                return argv[++i];
            };
            if (arg == "--proxies") {
                proxies = number(arg, value());
            } else if (arg == "--groups") {
                groups = number(arg, value());
            } else if (arg == "--rules") {
                rules = number(arg, value());
            } else if (arg == "--seed") {
                seed = number(arg, value());
            } else if (arg == "--json") {
                json = true;
            } else if (arg == "-o" || arg == "--output") {
                output = value();
            } else if (arg == "-h" || arg == "--help") {
                std::cout << kUsage;
                return 0;
            } else {
                throw std::invalid_argument("unknown argument " + std::string(arg));
            }
        }
        const Json doc = build(proxies, groups, rules, seed);
        std::string text;
        if (json) {
            text = doc.dump(-1, ' ', false);
            text += '\n';
        } else {
            YamlOut(text).document(doc);
        }
        if (output.empty()) {
            std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
            std::cout.flush();
            // A failed write, such as to a full disk, shows in the stream state after the flush
            // and gives exit code 1; exceptions end in 2.
            return std::cout ? 0 : 1;
        }
        // Written beside the target and renamed, so a reader never sees half a file.
        const std::string partial = output + ".partial";
        {
            // The inner scope closes the file before the rename. Binary mode keeps line ends the
            // same on every platform.
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
            // Covers a failed open too: the stream is then in a failed state, the write does
            // nothing and flush() reports it.
            if (!file.flush()) {
                throw std::runtime_error("cannot write " + partial);
            }
        }
        if (std::rename(partial.c_str(), output.c_str()) != 0) {
            std::remove(partial.c_str());
            throw std::runtime_error("cannot rename " + partial + " to " + output);
        }
        return 0;
    } catch (const std::exception& error) {
        // Bad arguments and file errors both end here. The message goes to stderr, so it can't mix
        // with a profile sent to stdout.
        std::cerr << "brisel_make_profile: " << error.what() << "\n" << kUsage;
        return 2;
    }
}
