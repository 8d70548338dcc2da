#pragma once

// View states of the navigation: the items the navigation shows, and the
// "More" section of the tools page.

#include "app/models/client_records.h"
#include "app/models/record.h"

#include <string>
#include <vector>

namespace brisel {

class MoreToolsSelectorState {
  public:
    std::vector<NavigationItem> navigationItems;

    BRISEL_RECORD(MoreToolsSelectorState, (navigationItems))
};

class NavigationItemsState {
  public:
    std::vector<NavigationItem> value;

    BRISEL_RECORD(NavigationItemsState, (value))
};

}  // namespace brisel
