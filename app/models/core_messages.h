#pragma once

// The typed payloads of the core protocol: arguments sent with the core's
// methods and the results and events read back. Keys are the core's own.

#include "app/enum/enum.h"
#include "app/models/date_time.h"
#include "app/models/profile.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// Sent with initTandrel.
class InitParams {
  public:
    std::string homeDir;
    std::int64_t version = 0;

    BRISEL_RECORD(InitParams, (homeDir, "home-dir"), (version))
    Json toJson() const { return writeRecord(*this); }
};

// Sent with setupConfig.
class SetupParams {
  public:
    OrderedMap<std::string, std::string> selectedMap;  // group name -> chosen proxy
    std::string testUrl;

    BRISEL_RECORD(SetupParams, (selectedMap, "selected-map"), (testUrl, "test-url"))
    Json toJson() const { return writeRecord(*this); }
};

// Sent with changeProxy.
class ChangeProxyParams {
  public:
    std::string groupName;
    std::string proxyName;

    BRISEL_RECORD(ChangeProxyParams, (groupName, "group-name"), (proxyName, "proxy-name"))
    Json toJson() const { return writeRecord(*this); }
};

// An event from the core, or a crash event made by the client.
class CoreEvent {
  public:
    CoreEventType type = CoreEventType::log;
    Json data;  // any JSON value, null when absent

    // "type" by the enumeration's name; a missing "data" is null.
    BRISEL_JSON_RECORD(CoreEvent, (type, "type", Required<ByName>{}), (data))
};

// A delay test result in milliseconds (-1 for a test that gave no result).
class Delay {
  public:
    std::string name;
    std::string url;
    std::optional<std::int64_t> value;

    BRISEL_JSON_RECORD(Delay, (name, "name", required), (url, "url", required), (value))
};

// The core's snapshot of all proxies and groups.
class ProxiesData {
  public:
    OrderedMap<std::string, Json> proxies;  // name -> the object as the core sent it
    std::vector<std::string> all;           // every name, in the core's order

    // The empty snapshot, which stands for an absent reply.
    static const ProxiesData& empty();

    BRISEL_JSON_RECORD(ProxiesData, (proxies, "proxies", required), (all, "all", required))
};

// The usage figures of a provider in the core's capitalised keys ("Upload",
// ...); none gives none.
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json* value);
inline constexpr auto subscriptionInfoCodec =
    custom([](const Json& value, const char*) { return subscriptionInfoFormCore(&value); },
           JsonCodec<std::optional<SubscriptionInfo>>::write);

// A proxy or rule provider as the core reports it.
class ExternalProvider {
  public:
    std::string name;
    std::string type;
    std::optional<std::string> path;
    std::int64_t count = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    std::string vehicleType;
    DateTime updateAt;

    // "subscription-info" in the core's capitalised keys, written back in the
    // client's own.
    BRISEL_JSON_RECORD(ExternalProvider, (name, "name", required), (type, "type", required), (path),
                       (count, "count", required),
                       (subscriptionInfo, "subscription-info", subscriptionInfoCodec),
                       (vehicleType, "vehicle-type", required), (updateAt, "update-at", required))

    std::string updatingKey() const;
};

// Reads the core's capitalised subscription figures ("Upload", "Download",
// "Total", "Expire"); none for a missing value, a failure for a non-object.

}  // namespace brisel

template <>
struct std::hash<brisel::ProxiesData> {
    std::size_t operator()(const brisel::ProxiesData& v) const;
};
