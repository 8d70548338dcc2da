#pragma once

// The stand-in core's external providers: their content read from a file,
// fetched from an HTTP address on 127.0.0.1 (other hosts are refused), or
// handed over by the client, counted after a check that it parses.

#include "core_standin/core_config.h"

#include <map>
#include <string>

namespace ombrix {

// Entries of a provider's content: the "proxies" of a proxy provider (each
// with a name and a type), the "payload" of a rule provider. Throws
// ConfigError for content that does not parse.
int countProviderEntries(const std::string& kind, const std::string& content);

// The body of a GET of `url`; throws ConfigError for another host than
// 127.0.0.1, a failed connection or a status other than 200.
std::string fetchLoopback(const std::string& url);

class ProviderStore {
  public:
    struct State {
        int count = 0;
        std::string updatedAt;
    };

    // Loads every provider of a new configuration: files from their path
    // (relative to `home`), HTTP ones from their cached file or else their
    // address. A provider that cannot be loaded counts 0 entries.
    void load(const CoreConfig& config, const std::string& home, const std::string& now);
    // Fetches (HTTP) or reads (file) again: "" or the reason it failed, the
    // old content kept.
    std::string update(const ProviderEntry& provider, const std::string& home, const std::string& now);
    // Takes content from the client: "" or why it does not parse.
    std::string sideLoad(const ProviderEntry& provider, const std::string& content, const std::string& now);
    State state(const std::string& name) const;

  private:
    std::map<std::string, State> states_;
};

}  // namespace ombrix
