#pragma once

// The rules behind the lines list and the one-button connect: which proxy
// group is the account's default group, which member names are real nodes
// (a subscription also carries informational entries as fake proxies), which
// node counts as selected, and which flag image belongs to a node name.

#include "app/custom/models/user_info.h"
#include "app/models/core_data.h"
#include "app/models/record.h"

#include <optional>
#include <string>
#include <vector>

namespace brisel {

class AppUtil {
  public:
    // The process-wide module default group name: "Proxy" at start-up, then
    // the last non-empty `defaultProxy` of loaded user info. UI thread only.
    static const std::string& defaultGroupName();
    static void setDefaultGroupName(std::string name);

    // The user's `defaultProxy`, else the module default group name, else
    // "GLOBAL", else the first group whose name contains "国外"; each scan in
    // the core's order, case-sensitive.
    static std::optional<Group> resolveDefaultProxyGroup(const std::vector<Group>& groups,
                                                         const std::optional<UserInfo>& userInfo);
    // A non-empty name that is not hidden.
    static bool isSelectableNodeName(const std::optional<std::string>& name);
    // The default group's recorded selection when selectable, else its
    // current member when selectable, else none.
    static std::optional<std::string> resolveSelectedNodeName(
        const std::vector<Group>& groups, const OrderedMap<std::string, std::string>& selectedMap,
        const std::optional<UserInfo>& userInfo);
};

class NodeCountryHelper {
  public:
    static constexpr const char* kBrandIcon = "assets/images/custom/ic_launcher_brisel.png";
    // The flag of the leftmost country prefix in the name, else the brand icon.
    static std::string getFlagAsset(const std::string& name);
    // The 21 prefixes with their assets, in table order.
    static const std::vector<std::pair<std::string, std::string>>& flagTable();
};

}  // namespace brisel
