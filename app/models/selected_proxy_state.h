#pragma once

// The proxy a name finally reaches through the selections of the groups it
// passes, as the group walk (app/tasks/proxy_groups.h) answers it.

#include "app/models/record.h"

#include <optional>
#include <string>

namespace brisel {

// A proxy name resolved through group selections.
class SelectedProxyState {
  public:
    std::string proxyName;
    bool group = false;
    std::optional<std::string> testUrl;

    BRISEL_RECORD(SelectedProxyState, (proxyName), (group), (testUrl))
};

}  // namespace brisel
