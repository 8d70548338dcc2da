/*
 * Plain records that carry a proxy choice, the input of the group computation and the input of the
 * configuration generation. Their members are held by value, and only the proxy choice has logic
 * of its own.
 */
#pragma once
// Local stand-ins until the view-state and task input records land.
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "app/models/core_data.h"
#include "app/models/core_messages.h"
#include "app/models/profile_config.h"
#include "app/models/rule.h"
#include "app/models/core_options.h"
namespace brisel {
template <class A, class B>
struct VM2 { A a; B b; friend bool operator==(const VM2&, const VM2&) = default; };
struct SelectedProxyState {
    std::string proxyName; bool group = false; std::optional<std::string> testUrl;
    // Only the arguments given replace a value. The optional inside Given leaves room for two
    // cases: no URL argument, and a URL given as empty.
    SelectedProxyState copyWith(Given<std::string> proxyName_ = {}, Given<bool> group_ = {}, Given<std::optional<std::string>> testUrl_ = {}) const {
        return {pick(proxyName_, proxyName), pick(group_, group), pick(testUrl_, testUrl)};
    }
    friend bool operator==(const SelectedProxyState&, const SelectedProxyState&) = default;
};
struct ComputeGroupsState {
    // An inner delay entry can exist with an empty optional, which is a different state from
    // having no entry at all.
    ProxiesData proxiesData; ProxiesSortType sortType; OrderedMap<std::string, OrderedMap<std::string, std::optional<std::int64_t>>> delayMap;
    OrderedMap<std::string, std::string> selectedMap; std::string defaultTestUrl;
};
struct MakeRealProfileState {
    std::string profilesPath; std::int64_t profileId; Json rawConfig; PatchTandrelConfig realPatchConfig; bool overrideDns; bool appendSystemDns;
    std::vector<ProxyGroup> proxyGroups; std::vector<Rule> rules; std::vector<Rule> addedRules; std::string defaultUA;
};
}
