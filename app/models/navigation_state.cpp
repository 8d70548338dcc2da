/*
 * Builds the text form of two navigation states, each by handing its single item list to TextForm.
 */
#include "app/models/navigation_state.h"

namespace brisel {

std::string MoreToolsSelectorState::toString() const {
    return TextForm("MoreToolsSelectorState").field("navigationItems", navigationItems).str();
}

std::string NavigationItemsState::toString() const {
    return TextForm("NavigationItemsState").field("value", value).str();
}

}  // namespace brisel
