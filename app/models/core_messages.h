#pragma once

// The typed payloads of the core protocol: arguments sent with the core's
// methods and the results and events read back. Keys are the core's own.

#include "app/enum/enum.h"
#include "app/models/date_time.h"
#include "app/models/profile.h"
#include "app/models/record_helpers.h"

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

    Json toJson() const;
    std::string toString() const;
    friend bool operator==(const InitParams&, const InitParams&) = default;
};

// Sent with setupConfig.
class SetupParams {
  public:
    OrderedMap<std::string, std::string> selectedMap;  // group name -> chosen proxy
    std::string testUrl;

    Json toJson() const;
    std::string toString() const;
    friend bool operator==(const SetupParams&, const SetupParams&) = default;
};

// Sent with changeProxy.
class ChangeProxyParams {
  public:
    std::string groupName;
    std::string proxyName;

    Json toJson() const;
    std::string toString() const;
    friend bool operator==(const ChangeProxyParams&, const ChangeProxyParams&) = default;
};

// An event from the core, or a crash event made by the client.
class CoreEvent {
  public:
    CoreEventType type = CoreEventType::log;
    Json data;  // any JSON value, null when absent

    static CoreEvent fromJson(const Json& json);
    Json toJson() const;
    std::string toString() const;
    friend bool operator==(const CoreEvent& a, const CoreEvent& b) {
        return a.type == b.type && jsonEquals(a.data, b.data);
    }
};

// A delay test result in milliseconds (-1 for a test that gave no result).
class Delay {
  public:
    std::string name;
    std::string url;
    std::optional<std::int64_t> value;

    static Delay fromJson(const Json& json);
    Json toJson() const;
    std::string toString() const;
    friend bool operator==(const Delay&, const Delay&) = default;
};

// The core's snapshot of all proxies and groups.
class ProxiesData {
  public:
    OrderedMap<std::string, Json> proxies;  // name -> the object as the core sent it
    std::vector<std::string> all;           // every name, in the core's order

    // The empty snapshot, which stands for an absent reply.
    static const ProxiesData& empty();

    static ProxiesData fromJson(const Json& json);
    Json toJson() const;
    std::string toString() const;
    friend bool operator==(const ProxiesData& a, const ProxiesData& b);
};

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

    static ExternalProvider fromJson(const Json& json);
    // "subscription-info" is written in the record's own form.
    Json toJson() const;
    // "provider_<name>": marks the provider as being updated.
    std::string updatingKey() const;
    std::string toString() const;
    friend bool operator==(const ExternalProvider&, const ExternalProvider&) = default;
};

// Reads the core's capitalised subscription figures ("Upload", "Download",
// "Total", "Expire"); none for a missing value, a failure for a non-object.
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json* value);

}  // namespace brisel

template <>
struct std::hash<brisel::InitParams> {
    std::size_t operator()(const brisel::InitParams& v) const {
        return brisel::hashFields(v.homeDir, v.version);
    }
};
template <>
struct std::hash<brisel::SetupParams> {
    std::size_t operator()(const brisel::SetupParams& v) const {
        return brisel::hashFields(v.selectedMap, v.testUrl);
    }
};
template <>
struct std::hash<brisel::ChangeProxyParams> {
    std::size_t operator()(const brisel::ChangeProxyParams& v) const {
        return brisel::hashFields(v.groupName, v.proxyName);
    }
};
template <>
struct std::hash<brisel::CoreEvent> {
    std::size_t operator()(const brisel::CoreEvent& v) const { return brisel::hashFields(v.type, v.data); }
};
template <>
struct std::hash<brisel::Delay> {
    std::size_t operator()(const brisel::Delay& v) const {
        return brisel::hashFields(v.name, v.url, v.value);
    }
};
template <>
struct std::hash<brisel::ProxiesData> {
    std::size_t operator()(const brisel::ProxiesData& v) const;
};
template <>
struct std::hash<brisel::ExternalProvider> {
    std::size_t operator()(const brisel::ExternalProvider& v) const {
        return brisel::hashFields(v.name, v.type, v.path, v.count, v.subscriptionInfo, v.vehicleType,
                                  v.updateAt);
    }
};
