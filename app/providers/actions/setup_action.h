#pragma once

// Applying the current profile to the core and switching the proxy on and
// off. The configuration side turns the current profile, its overwrite and
// the user's core options into the final configuration, writes it to
// config.yaml and pushes it to the running core when it changed (or when
// forced); it also sends the settings the core takes live. The running side
// starts and stops the core's listeners with the local running clock, and
// authorises TUN mode once per run through the privileged helper service.
//
// Two queues order the work: the setup queue runs one configuration setup
// at a time, the running queue one listener start or stop at a time. A
// request to switch the proxy supersedes every earlier one (requests are
// compared by identity), and superseded requests' queued core steps and
// follow-ups are skipped.
//
// The action reads and changes the client's state only through its ports,
// so it runs the same over the state cells and over a test's plain values.

#include "app/core/core_controller.h"
#include "app/models/core_options.h"
#include "app/models/profile.h"
#include "app/models/settings.h"
#include "app/models/task_inputs.h"
#include "app/models/update_params.h"
#include "app/providers/actions/serial_task_scheduler.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace brisel {

class CoreAction;

// One request to switch the proxy on or off; current while it is the one
// the action holds.
struct RunRequest {
    bool localRunning = false;
    bool initialize = false;
};
using RunRequestPtr = std::shared_ptr<const RunRequest>;

enum class SetupTaskResult { completed, handoffToCoreRestart };

// What the action reads and changes of the client's state. Every member may
// be left empty: a missing read answers the type's default, a missing write
// does nothing.
struct SetupActionPorts {
    // -- reads
    std::function<std::optional<Profile>()> currentProfile;
    std::function<PatchTandrelConfig()> coreOptions;
    std::function<NetworkProps()> networkSetting;
    std::function<AppSettingProps()> appSetting;
    std::function<bool()> overrideDns;
    // The current profile's choice per group.
    std::function<OrderedMap<std::string, std::string>()> selectedMap;
    // The inputs of one setup for a profile id (none: no profile).
    std::function<QCoro::Task<SetupState>(std::optional<std::int64_t>)> setupState;
    // The settings the core takes live.
    std::function<UpdateParams()> updateParams;
    // Whether start-up has finished.
    std::function<bool()> initialised;
    // Whether the client is suspended on an excluded Wi-Fi network.
    std::function<bool()> suspended;
    // No public address shown and no check running.
    std::function<bool()> ipCheckNeeded;
    std::function<TunAuthorizationState()> tunAuthorization;
    std::function<bool()> initStatusPending;
    // The package-derived user agent.
    std::function<std::string()> defaultUA;

    // -- writes
    std::function<void(TunAuthorizationState)> setTunAuthorization;
    std::function<void(bool)> setInitStatusPending;
    // Milliseconds since the proxy was switched on; none while it is off.
    std::function<void(std::optional<std::int64_t>)> setRunTime;
    // Fetches the traffic figures again (each tick while running).
    std::function<void()> refreshTraffic;
    // Clears the traffic samples and the total.
    std::function<void()> clearTraffic;
    // Asks for a new public-address check.
    std::function<void()> requestIpCheck;
    // A short notice to the user.
    std::function<void(const QString&)> notify;
    // The loading flag of the proxies view.
    std::function<void(bool)> setProxiesLoading;
    // Stores a profile (not awaited).
    std::function<void(const Profile&)> putProfile;
    // The profile's check-and-refresh: a profile whose file is missing and
    // that has a URL is downloaded again; answers the refreshed profile.
    std::function<QCoro::Task<std::optional<Profile>>(Profile)> refreshProfile;
    // After a push: the groups and the external providers again.
    std::function<QCoro::Task<void>()> afterSetup;
    // A full setup clears the delay results and the log and request lists.
    std::function<void()> clearProfileViews;
    // Replaces the core options by `edit(options)`.
    std::function<void(const std::function<PatchTandrelConfig(PatchTandrelConfig)>&)> updateCoreOptions;
    // Sets the current profile's current group name.
    std::function<void(const std::string&)> setCurrentGroupName;
    // The helper service made ready for TUN (System::authorizeCore).
    std::function<QCoro::Task<AuthorizeCode>()> authorizeCore;
};

struct SetupActionTimings {
    std::chrono::milliseconds debounce{600};
    std::chrono::milliseconds runTimeTick{1000};
};

// The core refused to start its listener.
class ListenerRefusedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SetupAction : public QObject {
  public:
    using PreloadInvoke = std::function<QCoro::Task<void>()>;

    SetupAction(CoreController& core, const AppPath& paths, SetupActionPorts ports,
                SetupActionTimings timings = {}, QObject* parent = nullptr);
    ~SetupAction() override;

    // The restart that follows a helper installation.
    void setCoreAction(CoreAction* coreAction) { coreAction_ = coreAction; }

    // ---- configuration

    // Completes when the setup (and any restart it hands off to) is done.
    QCoro::Task<void> applyProfile(bool force = false, bool silence = false,
                                   PreloadInvoke preloadInvoke = nullptr);
    // After the debounce duration of quiet: a silent applyProfile.
    void applyProfileDebounce(bool force = false);
    // On the next turn of the event loop: applyProfile with its defaults.
    void autoApplyProfile();
    // The final configuration text and its MD5; pushes nothing. No profile:
    // both empty.
    QCoro::Task<std::pair<std::string, std::string>> getProfile(PatchTandrelConfig options, SetupState state);
    // A profile's final configuration with the options as they are; "" and
    // a notice on failure.
    QCoro::Task<std::string> getProfileWithId(std::int64_t id);
    // Sends the live settings; failures become notices.
    QCoro::Task<void> updateConfig();
    void updateConfigDebounce();
    // After the current profile changed: clears the per-profile views and
    // runs a forced setup. Nothing before start-up has finished.
    void fullSetup();
    void changeMode(Mode mode);
    void tryCheckIp();

    // ---- running

    QCoro::Task<void> setRunning(bool localRunning, bool initialize = false);
    // The start-up decision: a forced setup, or switching on at once.
    QCoro::Task<void> initStatus();
    // The core's listener start (true) or stop (false); the core's answer.
    QCoro::Task<bool> setCoreRunning(bool on);
    void resetCoreTraffic();
    // TUN authorisation, once per run: true to go on, false to hand off to
    // a core restart.
    QCoro::Task<bool> requestAdmin(bool tunEnable);
    bool effectiveTunEnable(bool tunEnable) const;

    // ---- what the core restart uses

    // Switches on again with `initialize`, as a fresh request, keeping the
    // start time: the listener start together with a forced push.
    QCoro::Task<void> resumeRunning();
    // A forced, non-silent setup through the setup queue.
    QCoro::Task<void> runSetup(bool force, bool silence = false, PreloadInvoke preloadInvoke = nullptr);

    bool isRunning() const { return startTime_.has_value(); }
    const std::optional<QDateTime>& startTime() const { return startTime_; }
    RunRequestPtr runRequest() const { return runRequest_; }
    // The MD5 of the configuration last pushed with success.
    const std::optional<std::string>& lastConfigHash() const { return lastConfigHash_; }
    const SetupActionTimings& timings() const { return timings_; }

  private:
    QCoro::Task<SetupTaskResult> setupConfig(bool force, bool silence, PreloadInvoke preloadInvoke);
    QCoro::Task<void> push(std::string text, std::string md5, PreloadInvoke preloadInvoke);
    QCoro::Task<void> restartCoreAfterAuthorization();

    QCoro::Task<void> start(RunRequestPtr request);
    QCoro::Task<void> stop(RunRequestPtr request);
    // Queues the request's listener step; false when the core refused a start.
    QCoro::Task<bool> setCoreRunningFor(RunRequestPtr request);
    void setLocalRunning(bool on);
    void refreshRunningState();
    void updateRunTime();
    bool isCurrent(const RunRequestPtr& request) const { return request == runRequest_; }
    // Logs and shows why a start failed.
    void reportStartFailure(const std::exception_ptr& failure);
    void reportListenerRefused();

    CoreController& core_;
    const AppPath& paths_;
    SetupActionPorts ports_;
    SetupActionTimings timings_;
    CoreAction* coreAction_ = nullptr;

    SerialTaskScheduler setupScheduler_;
    SerialTaskScheduler runningScheduler_;
    QTimer runTimeTimer_;
    RunRequestPtr runRequest_;
    std::optional<QDateTime> startTime_;
    std::optional<std::string> lastConfigHash_;
    // Lets a queued step notice that the action has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
