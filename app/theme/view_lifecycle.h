#pragma once

// When a view counts as shown, and the timers that run only then.
//
// `ViewLifecycle.shown` (attached to any item) is true while the item is
// visible in a window that is exposed and not minimised; a window without
// the focus still counts. `ViewLifecycle.resumed` also needs the application
// to be active (polling loops). Tests inject the window's and the
// application's state through the `ViewEnvironment` singleton of the engine.
//
// `ViewEnvironment.framesAllowed` is false while the client's rendering is
// paused (a hidden or minimised window, some seconds after it went): no view
// counts as shown then, so view timers, the busy shapes and every animation
// bound to `shown` or to the flag itself stand still until frames resume.
//
// `ViewTimer` is the one timer of the views: it runs only while `running` is
// set and its item is shown, and the environment counts the timers that run,
// so a test can check that nothing runs behind a hidden window.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;
class QQuickItem;
class QWindow;

namespace brisel {

class ViewEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Injected states; undefined (the default) follows the real window and
    // application.
    Q_PROPERTY(QVariant windowShown READ windowShownOverride WRITE setWindowShownOverride NOTIFY changed)
    Q_PROPERTY(QVariant applicationActive READ applicationActiveOverride WRITE setApplicationActiveOverride
                   NOTIFY changed)
    Q_PROPERTY(int runningTimers READ runningTimers NOTIFY runningTimersChanged)
    // Whether the engine's window may draw frames (the rendering pause).
    Q_PROPERTY(bool framesAllowed READ framesAllowed WRITE setFramesAllowed NOTIFY changed)
  public:
    explicit ViewEnvironment(QObject* parent = nullptr);

    // The engine's environment (made with the engine's first use of it).
    static ViewEnvironment* of(QQmlEngine* engine);

    QVariant windowShownOverride() const;
    void setWindowShownOverride(const QVariant& value);
    QVariant applicationActiveOverride() const;
    void setApplicationActiveOverride(const QVariant& value);

    bool framesAllowed() const { return framesAllowed_; }
    void setFramesAllowed(bool allowed);

    // The window's state after injection; never shown while frames are
    // paused.
    bool windowShown(const QWindow* window) const;
    bool applicationActive() const;

    int runningTimers() const { return runningTimers_; }
    void timerStarted();
    void timerStopped();

  signals:
    void changed();
    void runningTimersChanged();

  private:
    std::optional<bool> windowShown_;
    std::optional<bool> applicationActive_;
    int runningTimers_ = 0;
    bool framesAllowed_ = true;
};

class ViewLifecycle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached")
    QML_ATTACHED(ViewLifecycle)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool resumed READ resumed NOTIFY resumedChanged)
  public:
    explicit ViewLifecycle(QObject* owner);
    static ViewLifecycle* qmlAttachedProperties(QObject* owner);

    bool shown() const { return shown_; }
    bool resumed() const { return resumed_; }

  signals:
    void shownChanged();
    void resumedChanged();

  private:
    void attachWindow();
    void attachEnvironment();
    void update();

    QPointer<QQuickItem> item_;
    QPointer<QWindow> window_;
    QPointer<ViewEnvironment> environment_;
    QMetaObject::Connection windowVisibility_;
    QMetaObject::Connection windowExposure_;
    bool shown_ = false;
    bool resumed_ = false;
};

class ViewTimer : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // Runs only while the application is active too (polling).
    Q_PROPERTY(bool needsActive READ needsActive WRITE setNeedsActive NOTIFY needsActiveChanged)
    // Whether the timer is counting down now.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
  public:
    explicit ViewTimer(QObject* parent = nullptr);
    ~ViewTimer() override;

    int interval() const { return interval_; }
    void setInterval(int ms);
    bool repeat() const { return repeat_; }
    void setRepeat(bool on);
    bool running() const { return running_; }
    void setRunning(bool on);
    bool needsActive() const { return needsActive_; }
    void setNeedsActive(bool on);
    bool active() const { return timer_.isActive(); }

    Q_INVOKABLE void start() { setRunning(true); }
    Q_INVOKABLE void stop() { setRunning(false); }
    Q_INVOKABLE void restart();

    void classBegin() override {}
    void componentComplete() override;

  signals:
    void triggered();
    void intervalChanged();
    void repeatChanged();
    void runningChanged();
    void needsActiveChanged();
    void activeChanged();

  private:
    void sync();
    void fire();

    QTimer timer_;
    QPointer<ViewLifecycle> lifecycle_;
    QPointer<ViewEnvironment> environment_;
    int interval_ = 1000;
    bool repeat_ = false;
    bool running_ = false;
    bool needsActive_ = false;
    bool complete_ = false;
    bool counted_ = false;
};

}  // namespace brisel
