#pragma once

// The inputs and results of the configuration setup and of the background
// tasks: what applying a profile needs, the input of the final configuration
// generation, the input of the group building, and the result of a legacy
// conversion or a backup restore.

#include "app/enum/enum.h"
#include "app/models/core_messages.h"
#include "app/models/core_options.h"
#include "app/models/profile.h"
#include "app/models/profile_config.h"
#include "app/models/record.h"
#include "app/models/rule.h"
#include "app/models/script.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// What applying one profile needs to know; two states built from the same
// inputs are equal.
class SetupState {
  public:
    std::optional<std::int64_t> profileId;
    std::optional<std::int64_t> profileLastUpdateDate;  // whole milliseconds since the epoch
    OverwriteType overwriteType = OverwriteType::standard;
    std::vector<Rule> rules;              // custom overwrite only
    std::vector<ProxyGroup> proxyGroups;  // custom overwrite only
    std::vector<Rule> addedRules;         // standard overwrite only
    std::optional<Script> script;         // script overwrite only
    bool overrideDns = false;
    Dns dns;

    BRISEL_RECORD(SetupState, (profileId), (profileLastUpdateDate), (overwriteType), (rules), (proxyGroups),
                  (addedRules), (script), (overrideDns), (dns))
};

// The input of the final configuration generation.
class MakeRealProfileState {
  public:
    std::string profilesPath;
    std::int64_t profileId = 0;
    Json rawConfig = Json::object();  // the profile's parsed configuration, a JSON object
    PatchTandrelConfig realPatchConfig;
    bool overrideDns = false;
    bool appendSystemDns = false;
    std::vector<ProxyGroup> proxyGroups;
    std::vector<Rule> rules;
    std::vector<Rule> addedRules;
    std::string defaultUA;

    BRISEL_RECORD(MakeRealProfileState, (profilesPath), (profileId), (rawConfig), (realPatchConfig),
                  (overrideDns), (appendSystemDns), (proxyGroups), (rules), (addedRules), (defaultUA))
};

// The input of the group building and sorting.
class ComputeGroupsState {
  public:
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    OrderedMap<std::string, OrderedMap<std::string, std::optional<std::int64_t>>> delayMap;
    OrderedMap<std::string, std::string> selectedMap;
    std::string defaultTestUrl;

    BRISEL_RECORD(ComputeGroupsState, (proxiesData), (sortType), (delayMap), (selectedMap), (defaultTestUrl))
};

// The result of a legacy conversion or a backup restore.
class MigrationData {
  public:
    std::optional<Json> configMap;  // the settings document as a JSON object; none when there was none
    std::vector<Rule> rules;
    std::vector<Script> scripts;
    std::vector<Profile> profiles;
    std::vector<ProfileRuleLink> links;
    std::vector<ProxyGroup> proxyGroups;

    BRISEL_RECORD(MigrationData, (configMap), (rules), (scripts), (profiles), (links), (proxyGroups))
};

}  // namespace brisel
