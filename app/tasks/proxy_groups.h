#pragma once

// Turning the core's proxy listing into the client's proxy groups: which
// entries are groups, their members in core, name or delay order, and the
// proxy that a chain of group selections finally reaches.

#include "app/models/core_data.h"
#include "app/models/selected_proxy_state.h"
#include "app/models/task_inputs.h"

#include <QFuture>

#include <optional>
#include <string>
#include <vector>

namespace brisel {

using DelayMap = decltype(ComputeGroupsState::delayMap);
using SelectedMap = decltype(ComputeGroupsState::selectedMap);

// Builds the groups on a worker; the future fails with a TaskError when an
// entry of the listing has the wrong shape.
QFuture<std::vector<Group>> toGroupsTask(ComputeGroupsState state);
// The body of toGroupsTask, in the calling thread.
std::vector<Group> toGroups(const ComputeGroupsState& state);

// The groups with their members ordered by `sortType`.
std::vector<Group> computeSort(const std::string& defaultTestUrl, const DelayMap& delayMap,
                               const std::vector<Group>& groups, const SelectedMap& selectedMap,
                               ProxiesSortType sortType);

// Follows group selections from `proxyName` to the proxy finally in use.
SelectedProxyState computeRealSelectedProxyState(const std::string& proxyName,
                                                 const std::vector<Group>& groups,
                                                 const SelectedMap& selectedMap);
// Continues the walk from `state`. Selections that lead back to a group
// already passed end the walk at that group instead of going round forever.
SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state,
                                             const std::vector<Group>& groups,
                                             const SelectedMap& selectedMap);

}  // namespace brisel
