#pragma once

// View states of the navigation: the items the navigation shows, and the
// "More" section of the tools page.

#include "app/models/client_records.h"
#include "app/models/record_helpers.h"

#include <string>
#include <vector>

namespace brisel {

class MoreToolsSelectorState {
  public:
    std::vector<NavigationItem> navigationItems;

    std::string toString() const;
    friend bool operator==(const MoreToolsSelectorState&, const MoreToolsSelectorState&) = default;
};

class NavigationItemsState {
  public:
    std::vector<NavigationItem> value;

    std::string toString() const;
    friend bool operator==(const NavigationItemsState&, const NavigationItemsState&) = default;
};

}  // namespace brisel

template <>
struct std::hash<brisel::MoreToolsSelectorState> {
    std::size_t operator()(const brisel::MoreToolsSelectorState& v) const {
        return brisel::hashFields(v.navigationItems);
    }
};
template <>
struct std::hash<brisel::NavigationItemsState> {
    std::size_t operator()(const brisel::NavigationItemsState& v) const {
        return brisel::hashFields(v.value);
    }
};
