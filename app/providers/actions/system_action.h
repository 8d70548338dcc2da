#pragma once

// The window, the tray and the orderly exit: closing the window to the tray
// or exiting, the exit itself (through SystemExitCoordinator), the tray's
// refresh, the settings the tray menu and the hot keys flip, showing or
// hiding the window and the local IP address.
//
// The exit always ends the process, with or without a window. Closing to
// the tray hides the window only when a tray icon is there to bring it back;
// otherwise a close request exits in order and a close that must not exit
// (Ctrl+W) minimises the window.

#include "app/common/async/future.h"
#include "app/models/view_state.h"
#include "app/prefs/preferences.h"
#include "app/providers/actions/settings_port.h"
#include "app/providers/actions/system_exit/system_exit_coordinator.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

class Tray;
class WindowController;

struct SystemActionContext {
    // Absent: there is no window (a run without views).
    WindowController* window = nullptr;
    // Absent: there is no tray icon.
    Tray* tray = nullptr;
    // Whether a hidden window can come back through the tray. Default:
    // the tray's icon is shown (Tray::isShown).
    std::function<bool()> trayAvailable;
    // Whether the window is shown; none when it cannot tell. Default: the
    // window's own answer.
    std::function<std::optional<bool>()> windowVisible;
    // Stops the system proxy (the proxy plugin's stop); absent: no plugin.
    std::function<QCoro::Task<void>()> stopSystemProxy;
    // Default: the core controller's close.
    std::function<QCoro::Task<void>()> closeCore;
    // Ends the process. Default: endProcess(0).
    std::function<void()> endProcess;
    std::chrono::milliseconds watchdogTimeout = SystemExitCoordinator::kWatchdogTimeout;
    std::chrono::milliseconds localIpDelay{300};

    SettingsPort settings;
    // Saves the settings document at once; the reason when the store refused
    // it. Default: storeSettingsDocument into `preferences`.
    std::function<std::optional<QString>()> saveSettings;
    // The exit's first step: writes a save still waiting on its delay.
    // Absent: there is no delayed save.
    std::function<void()> savePendingSettings;
    // Default: the process-wide store.
    Preferences* preferences = nullptr;
    // The tray's state; none while it is not known.
    std::function<std::optional<TrayState>()> trayState;
    // The local IP address cell.
    std::function<void(std::optional<QString>)> setLocalIp;
    // Default: utils().getLocalIpAddress().
    std::function<QString()> localIpAddress;
};

class SystemAction {
  public:
    explicit SystemAction(SystemActionContext context);
    ~SystemAction();

    // The ordered exit; every call joins the one run.
    Future<Unit> handleExit();
    // With `minimizeOnExit` on, or `exit` false: saves the settings and
    // sends the window to the tray. Without a shown tray icon, `exit` true
    // exits in order and `exit` false minimises the window. Otherwise exits.
    QCoro::Task<void> handleClose(bool exit = true);
    // Stops the system proxy and removes the tray icon, both at once.
    QCoro::Task<void> cleanupExitResources();
    QCoro::Task<void> closeWindow();
    QCoro::Task<void> closeCore();
    QCoro::Task<void> exitApplication();

    void updateTray();
    void updateAutoLaunch();
    void updateSystemProxy();
    void updateTun();
    void updateVisible();
    QCoro::Task<void> updateLocalIp();

    bool isExiting() const { return exitCoordinator_ && exitCoordinator_->isExiting(); }

  private:
    void saveSettingsNow();
    bool trayAvailable() const;

    SystemActionContext context_;
    std::unique_ptr<SystemExitCoordinator> exitCoordinator_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
