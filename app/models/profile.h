#pragma once

// A profile (one configuration source), its subscription usage figures and
// the link of an overwrite rule to a profile.

#include "app/enum/enum.h"
#include "app/models/date_time.h"
#include "app/models/record_helpers.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class SubscriptionInfo {
  public:
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t total = 0;
    std::int64_t expire = 0;  // seconds since the Unix epoch; 0 is no end

    static SubscriptionInfo fromJson(const Json& json);
    Json toJson() const;
    // Reads the value of the "subscription-userinfo" response header
    // ("upload=1; download=2; total=3; expire=4"); none gives all zeros.
    static SubscriptionInfo formHString(const std::optional<std::string>& text);

    SubscriptionInfo copyWith(Given<std::int64_t> upload = {}, Given<std::int64_t> download = {},
                              Given<std::int64_t> total = {}, Given<std::int64_t> expire = {}) const;

    std::string toString() const;
    friend bool operator==(const SubscriptionInfo&, const SubscriptionInfo&) = default;
};

class Profile {
  public:
    using Duration = std::chrono::microseconds;

    std::int64_t id = 0;
    std::string label;
    std::optional<std::string> currentGroupName;
    std::string url;
    std::optional<DateTime> lastUpdateDate;
    Duration autoUpdateDuration = std::chrono::hours(24);
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    OrderedMap<std::string, std::string> selectedMap;
    OrderedSet<std::string> unfoldSet;
    OverwriteType overwriteType = OverwriteType::standard;
    std::optional<std::int64_t> scriptId;
    std::optional<std::int64_t> order;

    // A new profile with a fresh id, one day between automatic updates.
    static Profile normal(const std::optional<std::string>& label = std::nullopt,
                          const std::string& url = "");

    static Profile fromJson(const Json& json);
    Json toJson() const;

    Profile copyWith(Given<std::int64_t> id = {}, Given<std::string> label = {},
                     Given<std::optional<std::string>> currentGroupName = {}, Given<std::string> url = {},
                     Given<std::optional<DateTime>> lastUpdateDate = {},
                     Given<Duration> autoUpdateDuration = {},
                     Given<std::optional<SubscriptionInfo>> subscriptionInfo = {},
                     Given<bool> autoUpdate = {},
                     Given<OrderedMap<std::string, std::string>> selectedMap = {},
                     Given<OrderedSet<std::string>> unfoldSet = {}, Given<OverwriteType> overwriteType = {},
                     Given<std::optional<std::int64_t>> scriptId = {},
                     Given<std::optional<std::int64_t>> order = {}) const;

    // The label without surrounding white space, or the id when that is empty.
    std::string realLabel() const;
    // "profile_<id>": marks the profile as being updated.
    std::string updatingKey() const;

    std::string toString() const;
    friend bool operator==(const Profile&, const Profile&) = default;
};

// The first profile of the list with that id.
std::optional<Profile> getProfile(const std::vector<Profile>& profiles, std::int64_t id);
// A copy of `profile` whose label differs from the labels of the other
// profiles of the list: "(1)" is appended, or a trailing counter raised, until
// it is free. A profile already in the list (same id) is not compared with
// itself.
Profile optimizeLabel(const std::vector<Profile>& profiles, const Profile& profile);

class ProfileRuleLink {
  public:
    std::optional<std::int64_t> profileId;
    std::int64_t ruleId = 0;
    std::optional<RuleScene> scene;
    std::optional<std::string> order;

    // The primary key: profile id, rule id and scene name joined with "_",
    // leaving out what is none.
    std::string key() const;

    ProfileRuleLink copyWith(Given<std::optional<std::int64_t>> profileId = {},
                             Given<std::int64_t> ruleId = {}, Given<std::optional<RuleScene>> scene = {},
                             Given<std::optional<std::string>> order = {}) const;

    std::string toString() const;
    friend bool operator==(const ProfileRuleLink&, const ProfileRuleLink&) = default;
};

}  // namespace brisel

template <>
struct std::hash<brisel::SubscriptionInfo> {
    std::size_t operator()(const brisel::SubscriptionInfo& v) const {
        return brisel::hashFields(v.upload, v.download, v.total, v.expire);
    }
};
template <>
struct std::hash<brisel::Profile> {
    std::size_t operator()(const brisel::Profile& v) const {
        return brisel::hashFields(v.id, v.label, v.currentGroupName, v.url, v.lastUpdateDate,
                                  v.autoUpdateDuration, v.subscriptionInfo, v.autoUpdate, v.selectedMap,
                                  v.unfoldSet, v.overwriteType, v.scriptId, v.order);
    }
};
template <>
struct std::hash<brisel::ProfileRuleLink> {
    std::size_t operator()(const brisel::ProfileRuleLink& v) const {
        return brisel::hashFields(v.profileId, v.ruleId, v.scene, v.order);
    }
};
