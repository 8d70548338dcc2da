#pragma once

// The client's main pages, and the rendering pause of a hidden window.

#include "app/models/client_records.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <vector>

namespace brisel {

class Throttler;

class Navigation {
  public:
    // The eight pages in their order. `hasProxies`: the running core has
    // groups (before initialisation: some profile exists); `openLogs`: the
    // application setting of that name.
    static std::vector<NavigationItem> getItems(bool hasProxies, bool openLogs);
};

// Stops a hidden client from doing frame work: a pause takes effect a period
// (5 s) after the first request of a quiet period unless a resume comes
// first. The views follow `paused` (`bindRenderToViews`,
// app/widgets/render_frames.h): their timers and animations stop; Qt itself
// draws nothing for an unexposed window. A resume asks the window for a new
// frame.
class Render : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool paused READ isPaused NOTIFY pausedChanged)
  public:
    static constexpr std::chrono::milliseconds kPauseDelay{5000};

    explicit Render(Throttler& throttler, QObject* parent = nullptr);

    bool isPaused() const { return paused_; }
    // The window whose frames resume asks for again.
    void setWindow(QWindow* window) { window_ = window; }
    void setPauseDelay(std::chrono::milliseconds delay) { delay_ = delay; }

    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    // Frames now, a pause after the delay.
    Q_INVOKABLE void active();

  signals:
    void pausedChanged(bool paused);

  private:
    void pauseNow();
    void requestFrame();

    Throttler& throttler_;
    QPointer<QWindow> window_;
    std::chrono::milliseconds delay_ = kPauseDelay;
    bool paused_ = false;
};

}  // namespace brisel
