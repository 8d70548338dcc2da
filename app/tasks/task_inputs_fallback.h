#pragma once

// The input records of the configuration generation and of the group
// building. They belong with the other task input records; until those are
// part of the tree, the same shapes are declared here.

#if __has_include("app/models/task_inputs.h")
#include "app/models/task_inputs.h"
#else
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/core_messages.h"
#include "app/models/core_options.h"
#include "app/models/profile_config.h"
#include "app/models/rule.h"

namespace brisel {

class MakeRealProfileState {
public:
    std::string profilesPath;
    std::int64_t profileId = 0;
    Json rawConfig = Json::object();
    PatchTandrelConfig realPatchConfig;
    bool overrideDns = false;
    bool appendSystemDns = false;
    std::vector<ProxyGroup> proxyGroups;
    std::vector<Rule> rules;
    std::vector<Rule> addedRules;
    std::string defaultUA;
};

class ComputeGroupsState {
public:
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    OrderedMap<std::string, OrderedMap<std::string, std::optional<std::int64_t>>> delayMap;
    OrderedMap<std::string, std::string> selectedMap;
    std::string defaultTestUrl;
};

}  // namespace brisel
#endif
