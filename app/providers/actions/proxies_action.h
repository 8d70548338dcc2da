#pragma once

// The client's picture of the running core's proxy groups and the user's
// choices carried back to the core: refreshing the groups (retrying while
// the core reports none), choosing a proxy (at once, or the last of a quick
// run of clicks), delay results, the open group tab and unfolded groups of
// the current profile, and updating one external provider.
//
// A core that answers changeProxy with a complaint has refused the choice:
// the call fails with the core's text.

#include "app/core/core_controller.h"
#include "app/models/core_data.h"
#include "app/models/core_messages.h"
#include "app/models/profile.h"
#include "app/providers/actions/settings_port.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class Debouncer;

struct ProxiesActionContext {
    SettingsPort settings;
    std::function<std::optional<Profile>()> currentProfile;
    // Stores a profile (the profiles cell's put).
    std::function<void(const Profile&)> putProfile;
    std::function<void(std::vector<Group>)> setGroups;
    std::function<CoreDelayMap()> delayMap;
    std::function<void(const Delay&)> setDelay;
    // Asks for a new public-address check.
    std::function<void()> addCheckIp;
    // Replaces the provider of that name in the providers list.
    std::function<void(const ExternalProvider&)> setProvider;
    // The updating flag of `key` ("provider_<name>").
    std::function<void(const std::string& key, bool updating)> setUpdating;
    // Defaults: the process-wide controller and debouncer.
    CoreController* core = nullptr;
    Debouncer* debouncer = nullptr;
    int groupAttempts = 3;
    std::chrono::milliseconds retryDelay{200};
};

class ProxiesAction {
  public:
    explicit ProxiesAction(ProxiesActionContext context);
    ~ProxiesAction();

    // Never fails: a failed fetch leaves an empty group list and a log line.
    QCoro::Task<void> updateGroups();
    void updateGroupsDebounce();
    QCoro::Task<void> changeProxy(std::string groupName, std::string proxyName);
    void changeProxyDebounce(std::string groupName, std::string proxyName);
    void setDelay(const Delay& delay);
    void updateCurrentGroupName(const std::string& groupName);
    void updateCurrentUnfoldSet(OrderedSet<std::string> unfoldSet);
    // "" when updated, else the core's message.
    QCoro::Task<std::string> updateProvider(ExternalProvider provider);

  private:
    CoreController& core() const;
    Debouncer& keyed() const;

    ProxiesActionContext context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
