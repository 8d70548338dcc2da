// The faults the stand-in can be switched into through its control route
// (only with --test-control), and the clock of the plans. Every mode is a
// word; the control route takes and reports them as JSON (README.md).
#pragma once

#include "net_standin/dns_message.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace net_standin {

using Json = nlohmann::ordered_json;

inline constexpr std::size_t kBootstrapListCount = 7;
inline constexpr std::size_t kResolverCount = 4;

// A control request that cannot be applied; what() says why.
class ControlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FaultState {
    // Each bootstrap list: "ok", "slow", "dead", "silent", "status-500",
    // "not-json", "mixed-schemes", "empty", "text", "insecure".
    std::array<std::string, kBootstrapListCount> lists;
    std::chrono::milliseconds listDelay{12000};
    // The public-info probe of the backend and of the mirror: "ok", "slow",
    // "dead", "silent", "status-204", "redirect", "bad-email-verify", "not-json".
    std::array<std::string, 2> probes;
    std::chrono::milliseconds probeDelay{16000};
    std::array<DnsFault, kResolverCount> dns{};
    // How a missing or expired session is answered: "standard" (each route
    // its own way), "body-401", "body-403", "status-401", "status-403", "redirect".
    std::string sessionForm = "standard";
    // The bodies of the encrypted routes: "ok", "not-base64", "bad-utf8",
    // "not-json", "wrong-key", "plain-json".
    std::string cipher = "ok";
    // The invitation reply form for every account; empty: each account's own.
    std::string inviteForm;
    // The promotion reply: "ok", "empty", "mixed", "no-data", "not-list".
    std::string promotion = "ok";
    // The purchase reply: "ok" (with its payment page), or "no-page" (the
    // order is made, the reply's address is empty).
    std::string payment = "ok";
    // The plan list: "ok", or "no-top-level" (the class-3 plans left out, so
    // the shop's third level has none).
    std::string shop = "ok";
    // The client configuration: "ok", or "no-nav" (without its navigation
    // entries, so the client has no help site).
    std::string config = "ok";
    // The subscriptions: "ok", or "placeholder" (one real node only).
    std::string subscription = "ok";
    // The public-address services and the release feed: "ok", "slow", "dead".
    std::string outside = "ok";
    // The build number the public information names as the newest release;
    // none: the fixture's.
    std::optional<std::int64_t> releaseVersion;
    // The plans' clock: the system clock moved by this much.
    std::chrono::seconds clockOffset{0};

    FaultState();
};

// The fault state shared by every server of the stand-in.
class Faults {
  public:
    FaultState get() const;
    // What a control request asks beyond the fault state.
    struct Actions {
        bool reset = false;           // the backend's data back to the fixtures
        bool expireSessions = false;  // every session ends now
    };
    // Applies one control request (a JSON object, README.md); throws
    // ControlError and changes nothing when any part of it is invalid.
    Actions apply(const Json& request);
    Json describe() const;

    // The plans' clock.
    std::chrono::system_clock::time_point now() const;

    static const std::vector<std::string>& listModes();
    static const std::vector<std::string>& probeModes();

  private:
    mutable std::mutex mutex_;
    FaultState state_;
};

}  // namespace net_standin
