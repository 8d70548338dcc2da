#pragma once

// The application's lifecycle and the state listeners that start work: saving
// the settings when they change, refreshing the proxy groups and the public
// address check, and pausing the core's listeners while the computer is on an
// excluded Wi-Fi network. None of the listeners fires at creation.

#include <QObject>

class QGuiApplication;

#include <chrono>
#include <functional>

namespace brisel {

struct AppStateManagerPort {
    // Permissions.check(), at each return to the foreground.
    std::function<void()> checkPermissions;
    std::function<void()> renderResume;
    // SetupAction.tryCheckIp(), after the next frame.
    std::function<void()> tryCheckIp;
    std::function<void()> updateBrightness;
    std::function<void()> startCheck;  // NetworkDetection.startCheck()
    std::function<void()> savePreferencesDebounce;
    std::function<void()> updateGroupsDebounce;
    std::function<bool()> isStart;
    std::function<void()> stopListener;
    std::function<void()> startListener;
    std::function<void()> incrementCheckIpNum;
};

class AppStateManager : public QObject {
    Q_OBJECT
  public:
    explicit AppStateManager(AppStateManagerPort port, QObject* parent = nullptr);

    void setSuspendDelay(std::chrono::milliseconds delay) { suspendDelay_ = delay; }

    // Follows the platform: the application's lifecycle, and its light or
    // dark look (the system's theme change reaches the application as a
    // new palette).
    void followPlatform(QGuiApplication& app);

    void onLifecycleChanged(Qt::ApplicationState state);
    void onBrightnessChanged();
    // The triple: initialised, the check counter, the dashboard shows the
    // network-detection card.
    void onCheckIpChanged(bool initialised, bool detectionShown);
    void onConfigChanged();
    void onNeedUpdateGroupsChanged();
    void onSuspendChanged(bool suspended);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppStateManagerPort port_;
    std::chrono::milliseconds suspendDelay_{600};
};

}  // namespace brisel
