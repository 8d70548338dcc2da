/*
 * Keeps an entry count and a time stamp for each named provider, not the content itself. Content
 * arrives from disk, from a loopback HTTP fetch or from the caller, and countProviderEntries()
 * checks it before a count is recorded. The helpers report trouble by throwing; load() turns a
 * failure into a count of 0, while update() and sideLoad() return its text and leave the recorded
 * state as it was. load() starts the table afresh, and the other two replace single entries in it.
 */
#include "core_standin/provider_store.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ombrix {

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& content) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // The temporary file sits beside the target, so the rename stays within one folder and the old
    // file remains in place until then. The inner scope closes the stream, flushing it, before the
    // rename.
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw ConfigError("cannot write " + path.string());
        out << content;
    }
    fs::rename(temporary, path, error);
    if (error) throw ConfigError("cannot write " + path.string());
}

// With home "/data", "sets/a.yaml" becomes "/data/sets/a.yaml"; an absolute path is used as given.
fs::path resolved(const std::string& path, const std::string& home) {
    fs::path p(path);
    return p.is_relative() ? fs::path(home) / p : p;
}

}  // namespace

int countProviderEntries(const std::string& kind, const std::string& content) {
    YAML::Node root;
    try {
        root = YAML::Load(content);
    } catch (const YAML::Exception& error) {
        throw ConfigError(std::string("provider content does not parse: ") + error.what());
    }
    // Any kind other than "Rule" is treated as a proxy provider.
    const char* key = kind == "Rule" ? "payload" : "proxies";
    if (!root.IsMap() || !root[key] || !root[key].IsSequence()) {
        throw ConfigError(std::string("provider content has no \"") + key + "\" list");
    }
    int count = 0;
    for (const YAML::Node& item : root[key]) {
        // One bad proxy rejects the whole content, so no partial count is returned. Rule items are
        // counted without a look inside.
        if (kind != "Rule" && (!item.IsMap() || !item["name"] || !item["type"])) {
            throw ConfigError("a proxy of the provider has no name or type");
        }
        ++count;
    }
    return count;
}

std::string fetchLoopback(const std::string& url) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0) throw ConfigError("only http addresses on 127.0.0.1 are fetched: " + url);
    const std::string rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string target = slash == std::string::npos ? "/" : rest.substr(slash);
    const std::size_t colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    // The comparison is on the text, before any socket is opened, so "localhost" is refused too.
    if (host != "127.0.0.1") throw ConfigError("refusing to fetch from " + host + ": only 127.0.0.1");
    try {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        boost::asio::ip::tcp::resolver resolver(io);
        boost::asio::connect(socket, resolver.resolve(host, port));
        // HTTP/1.0 with "Connection: close" lets the end of the connection mark the end of the
        // body, which is why eof counts as success below.
        const std::string request =
            "GET " + target + " HTTP/1.0\r\nHost: " + authority + "\r\nConnection: close\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(request));
        std::string response;
        boost::system::error_code error;
        boost::asio::read(socket, boost::asio::dynamic_buffer(response, 64 * 1024 * 1024), error);
        if (error && error != boost::asio::error::eof) throw ConfigError("fetch failed: " + error.message());
        const std::size_t end = response.find("\r\n\r\n");
        if (end == std::string::npos) throw ConfigError("fetch failed: no HTTP reply");
        const std::string status = response.substr(0, response.find("\r\n"));
        // Redirects are not followed: "HTTP/1.0 302 Found" fails here.
        if (status.find(" 200") == std::string::npos) throw ConfigError("fetch failed: " + status);
        return response.substr(end + 4);
    } catch (const boost::system::system_error& error) {
        throw ConfigError(std::string("fetch failed: ") + error.what());
    }
}

void ProviderStore::load(const CoreConfig& config, const std::string& home, const std::string& now) {
    states_.clear();
    for (const ProviderEntry& provider : config.providers) {
        State state{0, now};
        try {
            if (provider.vehicle == "File") {
                state.count = countProviderEntries(provider.kind, readFile(resolved(provider.path, home)));
            } else if (provider.vehicle == "HTTP") {
                std::error_code error;
                const fs::path cached = provider.path.empty() ? fs::path() : resolved(provider.path, home);
                // An existing cached file is used without contacting the address; update() is what
                // fetches again.
                if (!cached.empty() && fs::is_regular_file(cached, error)) {
                    state.count = countProviderEntries(provider.kind, readFile(cached));
                } else {
                    const std::string content = fetchLoopback(provider.url);
                    // Counting comes before writing, so content that fails the check never reaches
                    // the cache.
                    state.count = countProviderEntries(provider.kind, content);
                    if (!cached.empty()) writeFile(cached, content);
                }
            }
        } catch (const std::exception&) {
            // The count may already be set when writeFile() throws, hence the reset. The entry is
            // still stored, with the time of the attempt.
            state.count = 0;
        }
        states_[provider.name] = state;
    }
}

std::string ProviderStore::update(const ProviderEntry& provider, const std::string& home,
                                  const std::string& now) {
    try {
        std::string content;
        if (provider.vehicle == "HTTP") {
            content = fetchLoopback(provider.url);
        } else if (provider.vehicle == "File") {
            content = readFile(resolved(provider.path, home));
        } else {
            // Other vehicles have nothing to read again, which is reported as success with the
            // state untouched.
            return "";
        }
        const int count = countProviderEntries(provider.kind, content);
        if (provider.vehicle == "HTTP" && !provider.path.empty())
            writeFile(resolved(provider.path, home), content);
        // Recorded last, so a failed fetch, check or cache write keeps the previous count and
        // time.
        states_[provider.name] = State{count, now};
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::string ProviderStore::sideLoad(const ProviderEntry& provider, const std::string& content,
                                    const std::string& now) {
    try {
        // The right side is evaluated first, so rejected content neither adds nor changes an
        // entry. Nothing is written to disk here.
        states_[provider.name] = State{countProviderEntries(provider.kind, content), now};
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

ProviderStore::State ProviderStore::state(const std::string& name) const {
    auto at = states_.find(name);
    // An unknown name gives count 0 and an empty time, whereas a provider that failed in load()
    // has count 0 with the time passed in.
    return at == states_.end() ? State{} : at->second;
}

}  // namespace ombrix
