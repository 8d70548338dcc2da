/*
 * Lets timers run only while the item they belong to can be seen. ViewEnvironment answers whether
 * a window is shown and the application active, with overrides for both; ViewLifecycle combines
 * this with the item's own visibility into shown and resumed; ViewTimer starts and stops its
 * QTimer from those two flags. Changes travel by signal from window, item or environment to
 * update(), and from there to sync(). Both of these work out the state afresh from current values,
 * so extra calls do no harm.
 */
#include "app/theme/view_lifecycle.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>
#include <QtQml/qqml.h>

#include <functional>

namespace brisel {

// ---------------------------------------------------------------------------
// ViewEnvironment

ViewEnvironment::ViewEnvironment(QObject* parent) : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &ViewEnvironment::changed);
    }
}

// Null when there is no engine or the type is not registered; ViewLifecycle and ViewTimer both
// handle that.
ViewEnvironment* ViewEnvironment::of(QQmlEngine* engine) {
    if (!engine) return nullptr;
    const int id = qmlTypeId("Brisel.Theme", 1, 0, "ViewEnvironment");
    if (id < 0) return nullptr;
    return engine->singletonInstance<ViewEnvironment*>(id);
}

QVariant ViewEnvironment::windowShownOverride() const {
    return windowShown_ ? QVariant(*windowShown_) : QVariant();
}

void ViewEnvironment::setWindowShownOverride(const QVariant& value) {
    std::optional<bool> next;
    // An invalid or null value clears the override, while false is a real override that forces the
    // hidden state.
    if (value.isValid() && !value.isNull()) next = value.toBool();
    if (next == windowShown_) return;
    windowShown_ = next;
    emit changed();
}

QVariant ViewEnvironment::applicationActiveOverride() const {
    return applicationActive_ ? QVariant(*applicationActive_) : QVariant();
}

void ViewEnvironment::setApplicationActiveOverride(const QVariant& value) {
    std::optional<bool> next;
    if (value.isValid() && !value.isNull()) next = value.toBool();
    if (next == applicationActive_) return;
    applicationActive_ = next;
    emit changed();
}

void ViewEnvironment::setFramesAllowed(bool allowed) {
    if (allowed == framesAllowed_) return;
    framesAllowed_ = allowed;
    emit changed();
}

bool ViewEnvironment::windowShown(const QWindow* window) const {
    // This switch beats the override, so a forced "shown" cannot bring frames back.
    if (!framesAllowed_) return false;
    // Even a forced "shown" needs a window to exist.
    if (windowShown_) return *windowShown_ && window;
    if (!window) return false;
    const QWindow::Visibility v = window->visibility();
    // Visibility alone is not enough, as a window can count as visible while it is not exposed on
    // screen.
    return window->isVisible() && window->isExposed() && v != QWindow::Minimized && v != QWindow::Hidden;
}

bool ViewEnvironment::applicationActive() const {
    if (applicationActive_) return *applicationActive_;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Callers must pair each start with one stop; ViewTimer uses its counted_ flag for that.
void ViewEnvironment::timerStarted() {
    ++runningTimers_;
    emit runningTimersChanged();
}

void ViewEnvironment::timerStopped() {
    --runningTimers_;
    emit runningTimersChanged();
}

// ---------------------------------------------------------------------------
// ViewLifecycle

namespace {

// Exposure has no signal of its own: the window tells through its events.
class ExposeWatcher : public QObject {
  public:
    // The window is the parent, so the watcher is deleted along with it.
    ExposeWatcher(QWindow* window, std::function<void()> changed)
        : QObject(window), changed_(std::move(changed)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Show ||
            event->type() == QEvent::Hide) {
            // The filter runs before the window has handled the event, so its state may still be
            // the old one. The queued call reads it afterwards, and is dropped if the watcher is
            // gone by then.
            QMetaObject::invokeMethod(
                this, [this] { changed_(); }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    std::function<void()> changed_;
};

}  // namespace

// An owner that is not a QQuickItem leaves item_ null, and such a lifecycle never becomes shown.
ViewLifecycle::ViewLifecycle(QObject* owner) : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
    if (item_) {
        connect(item_, &QQuickItem::visibleChanged, this, &ViewLifecycle::update);
        connect(item_, &QQuickItem::windowChanged, this, [this] {
            attachWindow();
            update();
        });
    }
    attachWindow();
    // The engine is known once the owner is complete; look again then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            attachEnvironment();
            update();
        },
        Qt::QueuedConnection);
    attachEnvironment();
    update();
}

ViewLifecycle* ViewLifecycle::qmlAttachedProperties(QObject* owner) { return new ViewLifecycle(owner); }

void ViewLifecycle::attachEnvironment() {
    // Makes the repeated call from the constructor's queued step harmless: the signal is connected
    // only once.
    if (environment_) return;
    environment_ = ViewEnvironment::of(qmlEngine(parent()));
    if (environment_) connect(environment_, &ViewEnvironment::changed, this, &ViewLifecycle::update);
}

void ViewLifecycle::attachWindow() {
    QWindow* window = item_ ? item_->window() : nullptr;
    if (window == window_) return;
    // Without this, an item moved to another window would still be updated by the old one.
    disconnect(windowVisibility_);
    window_ = window;
    if (window_) {
        windowVisibility_ = connect(window_, &QWindow::visibilityChanged, this, &ViewLifecycle::update);
        // One watcher per window, shared by its items.
        if (!window_->findChild<QObject*>(QStringLiteral("brisel_expose_watcher"),
                                          Qt::FindDirectChildrenOnly)) {
            // Sends the window's own signal again, even if the visibility value is the same, so
            // that each lifecycle connected to it updates. It captures the window and not this
            // object, because the watcher serves other items too and may outlive this lifecycle.
            auto* watcher = new ExposeWatcher(window_, [w = QPointer<QWindow>(window_)] {
                if (w) emit w->visibilityChanged(w->visibility());
            });
            watcher->setObjectName(QStringLiteral("brisel_expose_watcher"));
        }
    }
}

void ViewLifecycle::update() {
    const bool windowShown = environment_ ? environment_->windowShown(window_)
                                          : (window_ && window_->isExposed() && window_->isVisible());
    // QQuickItem::isVisible() takes the ancestors into account, so hiding a parent item counts as
    // well.
    const bool shown = item_ && item_->isVisible() && windowShown;
    const bool active = environment_ ? environment_->applicationActive()
                                     : QGuiApplication::applicationState() == Qt::ApplicationActive;
    const bool resumed = shown && active;
    // Each flag is stored before its signal goes out, so handlers read the new value. During
    // shownChanged the resumed flag may still be old; the second signal then corrects those who
    // depend on it.
    if (shown != shown_) {
        shown_ = shown;
        emit shownChanged();
    }
    if (resumed != resumed_) {
        resumed_ = resumed;
        emit resumedChanged();
    }
}

// ---------------------------------------------------------------------------
// ViewTimer

ViewTimer::ViewTimer(QObject* parent) : QObject(parent) {
    // Single shot even when repeating: fire() starts the next round itself.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ViewTimer::fire);
}

ViewTimer::~ViewTimer() {
    // Gives back the count of a timer destroyed while running.
    if (counted_ && environment_) environment_->timerStopped();
}

void ViewTimer::setInterval(int ms) {
    if (ms == interval_) return;
    interval_ = ms;
    emit intervalChanged();
    // A pending shot starts over with the new interval: going from 1000 to 500 ms after 900 ms
    // means another 500 ms of waiting.
    if (timer_.isActive()) timer_.start(interval_);
}

void ViewTimer::setRepeat(bool on) {
    if (on == repeat_) return;
    repeat_ = on;
    emit repeatChanged();
}

void ViewTimer::setRunning(bool on) {
    if (on == running_) return;
    running_ = on;
    emit runningChanged();
    sync();
}

void ViewTimer::setNeedsActive(bool on) {
    if (on == needsActive_) return;
    needsActive_ = on;
    emit needsActiveChanged();
    sync();
}

void ViewTimer::restart() {
    running_ = true;
    // Stopped first, so that sync() finds it inactive and starts a full interval. The running
    // count does not rise twice, because counted_ is still set.
    timer_.stop();
    sync();
    emit runningChanged();
}

void ViewTimer::componentComplete() {
    complete_ = true;
    // The item the timer belongs to: its nearest item ancestor.
    QObject* owner = parent();
    while (owner && !qobject_cast<QQuickItem*>(owner)) owner = owner->parent();
    // Without an item ancestor there is no lifecycle, and sync() then never lets the timer run.
    if (owner) {
        lifecycle_ = qobject_cast<ViewLifecycle*>(qmlAttachedPropertiesObject<ViewLifecycle>(owner, true));
        connect(lifecycle_, &ViewLifecycle::shownChanged, this, &ViewTimer::sync);
        connect(lifecycle_, &ViewLifecycle::resumedChanged, this, &ViewTimer::sync);
    }
    environment_ = ViewEnvironment::of(qmlEngine(this));
    sync();
}

void ViewTimer::sync() {
    // Properties arrive in any order during creation; componentComplete() makes the first real
    // call.
    if (!complete_) return;
    const bool may = lifecycle_ && (needsActive_ ? lifecycle_->resumed() : lifecycle_->shown());
    const bool want = running_ && may;
    const bool was = timer_.isActive();
    if (want && !was) {
        timer_.start(interval_);
    } else if (!want && was) {
        timer_.stop();
    }
    // Compared with counted_ and not with the QTimer, which is already inactive when a single shot
    // has expired while the shot is still counted.
    if (want != counted_ && environment_) {
        counted_ = want;
        if (want) {
            environment_->timerStarted();
        } else {
            environment_->timerStopped();
        }
    }
    if (want != was) emit activeChanged();
}

void ViewTimer::fire() {
    if (!repeat_) {
        // Cleared before triggered() is emitted, so that a handler calling restart() is not undone
        // afterwards.
        running_ = false;
        emit runningChanged();
        sync();
    } else {
        // Started before triggered() is emitted, so that a handler setting running to false finds
        // an active timer to stop.
        timer_.start(interval_);
    }
    emit triggered();
}

}  // namespace brisel
