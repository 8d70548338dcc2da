/*
 * Keeps the client's proxy groups in step with the core and sends the user's choices to it. A
 * debounced choice runs changeProxy and then schedules updateGroupsDebounce, whether the choice
 * succeeded or failed, so the groups shown come from the core again. Tab and unfold changes go no
 * further than the stored current profile. Group refreshes and proxy changes hold a weak_ptr to
 * alive_ and check it after waiting, because the action may be destroyed while the core is
 * answering.
 */
#include "app/providers/actions/proxies_action.h"

#include "app/common/common_print.h"
#include "app/common/debounce.h"
#include "app/core/core_errors.h"
#include "app/core/core_rpc_client.h"
#include "app/providers/actions/action_errors.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace brisel {

ProxiesAction::ProxiesAction(ProxiesActionContext context) : context_(std::move(context)) {}

ProxiesAction::~ProxiesAction() {
    *alive_ = false;
    // The debouncer can be the process-wide one and outlive this object, so calls still waiting
    // under these two tags are cancelled here.
    keyed().cancel(FunctionTag::updateGroups);
    keyed().cancel(FunctionTag::changeProxy);
}

CoreController& ProxiesAction::core() const { return context_.core ? *context_.core : coreController(); }

Debouncer& ProxiesAction::keyed() const { return context_.debouncer ? *context_.debouncer : debouncer(); }

QCoro::Task<void> ProxiesAction::updateGroups() {
    commonPrint().log(QStringLiteral("updateGroups"), LogLevel::info);
    std::weak_ptr<bool> alive = alive_;
    std::vector<Group> groups;
    try {
        // Tries again only while the core answers with no groups. With the default 3 attempts and
        // 200 ms delay there are at most two pauses, 400 ms in all besides the fetches. An
        // exception leaves the loop at once, without another attempt.
        for (int attempt = 0; attempt < context_.groupAttempts; ++attempt) {
            if (attempt > 0) {
                QTimer pause;
                pause.setSingleShot(true);
                pause.start(context_.retryDelay);
                co_await pause;
                if (alive.expired()) {
                    co_return;
                }
            }
            // Settings and profile are read on each attempt, so a change made during a pause is
            // used by the next fetch.
            const Config config = context_.settings.read();
            const std::optional<Profile> current = context_.currentProfile();
            auto fetching = core().getProxiesGroups(
                config.appSettingProps.testUrl, context_.delayMap ? context_.delayMap() : CoreDelayMap{},
                current ? current->selectedMap : CoreSelectedMap{}, config.proxiesStyleProps.sortType);
            groups = co_await fetching;
            if (alive.expired()) {
                co_return;
            }
            if (!groups.empty()) {
                break;
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (alive.expired()) {
            co_return;
        }
        commonPrint().log(QStringLiteral("updateGroups error: ") + errorText(error),
                          CoreRpcClient::coreFailureLogLevel(error));
        groups.clear();
    }
    // Reached after success, after the last empty answer and after a failure, so an old list is
    // replaced by an empty one when nothing could be fetched.
    context_.setGroups(std::move(groups));
}

void ProxiesAction::updateGroupsDebounce() {
    std::weak_ptr<bool> alive = alive_;
    keyed().call(FunctionTag::updateGroups, [this, alive] {
        if (!alive.expired()) {
            updateGroups();
        }
    });
}

// Asks the core to switch the group, then closes or resets connections as the settings say, and
// last requests an address check. A refusal throws before any connection is touched.
QCoro::Task<void> ProxiesAction::changeProxy(std::string groupName, std::string proxyName) {
    std::weak_ptr<bool> alive = alive_;
    auto changing = core().changeProxy(ChangeProxyParams{groupName, proxyName});
    const std::string reply = co_await changing;
    if (!reply.empty()) {
        throw CoreRefusedError(reply);
    }
    // context_ is read next, so a destroyed action must stop here; the switch itself has already
    // been made in the core.
    if (alive.expired()) {
        co_return;
    }
    if (context_.settings.read().appSettingProps.closeConnections) {
        auto closing = core().closeConnections();
        co_await closing;
    } else {
        auto resetting = core().resetConnections();
        co_await resetting;
    }
    if (!alive.expired() && context_.addCheckIp) {
        context_.addCheckIp();
    }
}

void ProxiesAction::changeProxyDebounce(std::string groupName, std::string proxyName) {
    std::weak_ptr<bool> alive = alive_;
    keyed().call(FunctionTag::changeProxy, [this, alive, groupName, proxyName] {
        if (alive.expired()) {
            return;
        }
        // The coroutine takes its values as parameters because these are copied into its frame.
        // Captures would live in the lambda object, which is gone by the time a suspended
        // coroutine resumes.
        [](ProxiesAction* self, std::weak_ptr<bool> alive, std::string group,
           std::string proxy) -> QCoro::Task<void> {
            try {
                auto changing = self->changeProxy(group, proxy);
                co_await changing;
            } catch (...) {
                // Nobody awaits this coroutine, so a refusal or failure ends in the log.
                commonPrint().log(QStringLiteral("changeProxy error: ") + errorText(std::current_exception()),
                                  LogLevel::warning);
            }
            if (!alive.expired()) {
                self->updateGroupsDebounce();
            }
        }(this, alive, groupName, proxyName);
    });
}

void ProxiesAction::setDelay(const Delay& delay) {
    if (context_.setDelay) {
        context_.setDelay(delay);
    }
}

void ProxiesAction::updateCurrentGroupName(const std::string& groupName) {
    const std::optional<Profile> current = context_.currentProfile();
    // Without a current profile there is nothing to store, and reopening the same tab causes no
    // write.
    if (!current || current->currentGroupName == groupName) {
        return;
    }
    Profile next = *current;
    next.currentGroupName = groupName;
    context_.putProfile(next);
}

void ProxiesAction::updateCurrentUnfoldSet(OrderedSet<std::string> unfoldSet) {
    const std::optional<Profile> current = context_.currentProfile();
    if (!current) {
        return;
    }
    Profile next = *current;
    next.unfoldSet = std::move(unfoldSet);
    context_.putProfile(next);
}

// Has the core update the provider and, on success, reads it back to replace the listed entry. A
// core complaint is returned as text, unlike in changeProxy, and then the listed entry stays as it
// was. Exceptions pass through after the flag is lowered.
QCoro::Task<std::string> ProxiesAction::updateProvider(ExternalProvider provider) {
    // The key names a single provider: "geo" gives "provider_geo", so each one has its own
    // updating flag.
    const std::string key = "provider_" + provider.name;
    const auto setUpdating = context_.setUpdating;
    if (setUpdating) {
        setUpdating(key, true);
    }
    std::string message;
    try {
        auto updating = core().updateExternalProvider(provider.name);
        message = co_await updating;
        if (message.empty()) {
            auto reading = core().getExternalProvider(provider.name);
            const std::optional<ExternalProvider> fresh = co_await reading;
            // The core may no longer know the provider after the update; the list is then left
            // alone and the empty message still reports success.
            if (fresh && context_.setProvider) {
                context_.setProvider(*fresh);
            }
        }
    } catch (...) {
        if (setUpdating) {
            setUpdating(key, false);
        }
        throw;
    }
    if (setUpdating) {
        setUpdating(key, false);
    }
    co_return message;
}

}  // namespace brisel
