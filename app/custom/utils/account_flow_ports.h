#pragma once

// What the account flows (start-up session, subscription sync, connect
// button, node selection, the lines list) need of the rest of the client,
// as plain hooks: the state cells they read, the profile, proxy and setup
// actions they call, and the clock. The state container fills them from its
// cells and actions; tests fill them over the real actions and the stand-in
// core.

#include "app/custom/models/user_info.h"
#include "app/enum/enum.h"
#include "app/models/app_state.h"
#include "app/models/core_data.h"
#include "app/models/core_messages.h"
#include "app/models/profile.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

struct AccountFlowPorts {
    // The signed-in user's record (none before the first load) and its reload.
    std::function<std::optional<UserInfo>()> userInfo;
    std::function<void()> invalidateUserInfo;

    // The profiles cell's list and the current profile.
    std::function<std::vector<Profile>()> profiles;
    std::function<std::optional<Profile>()> currentProfile;
    // The running core's groups, as the groups cell holds them.
    std::function<std::vector<Group>()> groups;
    // Whether the proxy runs.
    std::function<bool()> isStart;
    // The app-wide delay cell: test URL -> node name -> delay; and one entry
    // of it without copying the whole map (absent: looked up in delayData).
    std::function<DelayMap()> delayData;
    std::function<std::optional<std::optional<std::int64_t>>(const std::string& url, const std::string& name)>
        delayEntry;
    // The core options' outbound mode.
    std::function<Mode()> mode;

    // Downloads the profile's address into its file (label, subscription
    // figures and last update filled in); fails without storing anything.
    std::function<QCoro::Task<Profile>(Profile)> download;
    // Stores a new profile; it becomes current when none is.
    std::function<void(const Profile&)> addProfile;
    // Replaces the stored profile of that id.
    std::function<void(const Profile&)> storeProfile;
    std::function<void(std::int64_t)> setCurrentProfileId;
    // Applies the current profile to the core without the loading indicator.
    std::function<QCoro::Task<void>()> applyProfileSilently;
    // The current profile's selected proxy of a group (no-op when unchanged
    // or without a current profile), and its open group.
    std::function<void(const std::string& group, const std::string& proxy)> updateCurrentSelectedMap;
    std::function<void(const std::string& group)> updateCurrentGroupName;

    // Switches the proxy on or off (requested, not awaited).
    std::function<void(bool running)> setRunning;
    // One delay test by the core, and the delay cell's entry.
    std::function<QCoro::Task<Delay>(std::string url, std::string name)> getDelay;
    std::function<void(const Delay&)> setDelay;
    // Pushes a choice to the core; fails with the core's complaint.
    std::function<QCoro::Task<void>(std::string group, std::string proxy)> changeProxy;
    std::function<void()> updateGroupsDebounce;
    // Stores the outbound mode (the global mode makes "GLOBAL" current).
    std::function<void(Mode)> changeMode;

    // Wall-clock milliseconds since the epoch; defaults to the system clock.
    std::function<std::int64_t()> nowMs;
    // The pause between two looks for the core's groups at launch.
    std::chrono::milliseconds groupsRetryDelay{600};
};

using PortsRef = std::shared_ptr<const AccountFlowPorts>;

// The selected map of the current profile (empty without one).
OrderedMap<std::string, std::string> currentSelectedMap(const AccountFlowPorts& ports);
std::int64_t nowMsOf(const AccountFlowPorts& ports);

}  // namespace brisel
