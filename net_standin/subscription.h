// The subscriptions of the stand-in backend: a profile in the core's YAML
// configuration format made from an account's plan (the nodes its plan level
// reaches, named with country prefixes, and the informational entries for
// remaining traffic, the next reset and the expiry), whose servers are the
// node listeners on 127.0.0.1; some nodes are left closed.
#pragma once

#include "net_standin/account_backend.h"
#include "net_standin/faults.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace net_standin {

// A TCP listener on 127.0.0.1 for every open node of the catalogue; the
// closed nodes get ports that are bound and never listen, so connections are
// refused and no other program takes them meanwhile. Connections to open
// nodes are accepted and held until the peer closes.
class NodeListeners {
  public:
    explicit NodeListeners(const Json& catalogue);
    ~NodeListeners();
    NodeListeners(const NodeListeners&) = delete;
    NodeListeners& operator=(const NodeListeners&) = delete;

    std::uint16_t port(const std::string& node) const;
    // A closed port for the informational entries.
    std::uint16_t closedPort() const { return closedPort_; }
    // Node name to port, by name.
    Json describe() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::map<std::string, std::uint16_t> ports_;
    std::uint16_t closedPort_ = 0;
};

// The remaining traffic as the account pages write it ("85.0GB").
std::string trafficText(long long bytes);

struct SubscriptionFacts {
    std::chrono::system_clock::time_point realExpire;  // on the client's clock
    std::chrono::system_clock::time_point realNow;
    bool placeholder = false;  // only the first reachable node
    std::string testUrl;       // of the automatic groups
};

// The profile text of `account`.
std::string subscriptionYaml(const Json& catalogue, const NodeListeners& listeners, const Account& account,
                             const SubscriptionFacts& facts);

// The whole reply: the profile with its subscription-userinfo,
// content-disposition and update-interval headers.
Reply subscriptionReply(const Json& catalogue, const NodeListeners& listeners, const Account& account,
                        const SubscriptionFacts& facts);

}  // namespace net_standin
