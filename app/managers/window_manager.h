#pragma once

// The window's events as the client's actions: a close request closes or
// hides (SystemAction.handleClose), a termination request exits in order,
// moves and resizes update the stored geometry, minimising saves the settings
// and pauses rendering, restoring and focusing resume it. The start-at-log-on
// setting reaches the desktop 600 ms after its last change.
//
// `WindowHeaderModel` is the title bar's side in C++: pin, minimise,
// maximise or restore, close and dragging.

#include "app/common/constants.h"
#include "app/models/settings.h"
#include "app/plugins/plugin_clients.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace brisel {

struct WindowManagerPort {
    // SystemAction.handleClose() with its default argument.
    std::function<QCoro::Task<void>()> handleClose;
    // SystemAction.handleExit(): the orderly shutdown.
    std::function<QCoro::Task<void>()> handleExit;
    std::function<void()> savePreferencesDebounce;
    // Replaces the window setting with the given change applied.
    std::function<void(const std::function<WindowProps(WindowProps)>&)> updateWindowProps;
    std::function<void()> renderPause;
    std::function<void()> renderResume;
    // The start-at-log-on entry; absent: no such facility.
    std::function<void(bool)> applyAutoLaunch;
};

class WindowManager : public QObject, public WindowExtListener {
    Q_OBJECT
  public:
    WindowManager(QWindow* window, WindowManagerPort port, QObject* parent = nullptr);
    ~WindowManager() override;

    // The desktop's events, also reached by the event filter.
    void onWindowClose();
    void onShouldTerminate() override;
    void onWindowMoved(QPoint position);
    void onWindowResized(QSize size);
    void onWindowMinimize();
    void onWindowRestore();
    void onWindowFocus();
    // A change of the start-at-log-on setting (not called at start).
    void onAutoLaunchChanged(bool enabled);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWindow> window_;
    WindowManagerPort port_;
    bool minimized_ = false;
};

class WindowHeaderModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(int height READ height CONSTANT)

  public:
    struct Port {
        // Asks for rounded (true) or square corners, not awaited.
        std::function<void(bool)> setCornerPreference;
        // The close button: handleClose() like a close request.
        std::function<void()> close;
    };

    WindowHeaderModel(QWindow* window, Port port, QObject* parent = nullptr);

    bool maximized() const { return maximized_; }
    bool pinned() const { return pinned_; }
    int height() const { return static_cast<int>(kHeaderHeight); }

    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void toggleMaximized();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void close();
    Q_INVOKABLE void startDrag();

  signals:
    void maximizedChanged();
    void pinnedChanged();

  private:
    bool isMaximized() const;
    bool isOnTop() const;
    void setMaximizedFlag(bool value);
    void setPinnedFlag(bool value);

    QPointer<QWindow> window_;
    Port port_;
    bool maximized_ = false;
    bool pinned_ = false;
};

}  // namespace brisel
