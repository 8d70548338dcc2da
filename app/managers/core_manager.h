#pragma once

// The one listener of core events: logs, delay results, connection records,
// loaded providers, crashes and geo-data updates go from here into the state
// cells and the message overlay; a core that goes away leaves no geo update
// shown as running. Besides the events it applies a newly chosen
// profile, pushes live setting changes and follows the open-logs option.

#include "app/core/core_event_manager.h"
#include "app/models/core_data.h"
#include "app/state/cell.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace brisel {

struct CoreManagerPort {
    std::function<void(const Log&)> addLog;
    std::function<void(const QString&)> showNotifier;
    std::function<void(const Delay&)> setDelay;
    // ProxiesAction.updateGroupsDebounce().
    std::function<void()> updateGroupsDebounce;
    std::function<void(const TrackerInfo&)> addRequest;
    // Asks the core for the provider and puts it in place of the listed one.
    std::function<QCoro::Task<void>(std::string)> reloadProvider;
    std::function<CoreStatus()> coreStatus;
    std::function<void(CoreStatus)> setCoreStatus;
    // Whether the application is in the foreground (lifecycle resumed).
    std::function<bool()> resumed;
    std::function<void(const std::string& key, bool updating)> setUpdating;
    // SetupAction.fullSetup(), SetupAction.updateConfigDebounce().
    std::function<void()> fullSetup;
    std::function<void()> updateConfigDebounce;
    std::function<void(bool)> setLogStream;  // startLog / stopLog
};

class CoreManager : public QObject, public CoreEventListener {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kGroupRefreshDelay{5000};

    CoreManager(CoreEventManager* events, CoreManagerPort port, QObject* parent = nullptr);
    ~CoreManager() override;

    void setGroupRefreshDelay(std::chrono::milliseconds delay) { groupRefreshDelay_ = delay; }

    void onLog(const Log& log) override;
    void onDelay(const Delay& delay) override;
    void onRequest(const TrackerInfo& request) override;
    void onLoaded(const std::string& providerName) override;
    void onCrash(const std::string& message) override;
    void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                     const std::optional<std::string>& error) override;

    // The current profile changed to another one: one full setup after the
    // next frame (here: the next turn of the event loop).
    void onCurrentProfileChanged();
    void onUpdateParamsChanged();
    // Every change of `cell` (the core options the running core takes
    // without a new configuration) calls onUpdateParamsChanged.
    void followUpdateParams(const CellBase& cell);
    void onOpenLogsChanged(bool open);
    // The core went away (its process died, or it is no longer running):
    // no geo-update event will end the updates it reported, so their
    // updating flags are cleared here.
    void onCoreGone();
    // Follows the core status: leaving `connected` is the core going away.
    void onCoreStatusChanged(CoreStatus status);

  private:
    CoreEventManager* events_;
    CoreManagerPort port_;
    std::chrono::milliseconds groupRefreshDelay_ = kGroupRefreshDelay;
    // The updating keys the core's geo-update events raised and did not end.
    std::set<std::string> geoUpdating_;
};

}  // namespace brisel
