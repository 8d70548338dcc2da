#pragma once

// A profile (one configuration source), its subscription usage figures and
// the link of an overwrite rule to a profile.

#include "app/enum/enum.h"
#include "app/models/date_time.h"
#include "app/models/record.h"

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

    BRISEL_JSON_RECORD(SubscriptionInfo, (upload), (download), (total), (expire))

    // Reads the value of the "subscription-userinfo" response header
    // ("upload=1; download=2; total=3; expire=4"); none gives all zeros.
    static SubscriptionInfo formHString(const std::optional<std::string>& text);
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

    BRISEL_JSON_RECORD(Profile, (id, "id", required), (label), (currentGroupName), (url), (lastUpdateDate),
                       (autoUpdateDuration, "autoUpdateDuration", required), (subscriptionInfo), (autoUpdate),
                       (selectedMap), (unfoldSet), (overwriteType), (scriptId), (order))

    // The label without surrounding white space, or the id when that is empty.
    std::string realLabel() const;
    // "profile_<id>": marks the profile as being updated.
    std::string updatingKey() const;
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

    BRISEL_RECORD(ProfileRuleLink, (profileId), (ruleId), (scene), (order))
};

}  // namespace brisel
