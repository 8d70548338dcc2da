/*
 * Repeats an asynchronous poll for as long as `canPoll` allows, and offers an item that counts
 * ticks on top of it. Visibility and application state come from a followed item or from direct
 * calls; once the first frame is shown, their changes go through `syncPolling`, which starts or
 * stops the cycle. A cycle runs the poll, waits for it to end and then arms a timer for the next
 * run. Starting and stopping both raise `generation_`, which is how leftovers of an earlier cycle
 * are told apart.
 */
#include "app/widgets/polling/active_polling.h"

#include "app/common/common_print.h"
#include "app/theme/view_lifecycle.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace brisel {

ActivePolling::ActivePolling(QString owner, std::chrono::milliseconds interval, Poll poll, QObject* parent)
    : QObject(parent), owner_(std::move(owner)), interval_(interval), poll_(std::move(poll)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const int g = timerGeneration_;
        if (isCurrentPoll(g)) runPoll(g);
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        appResumed_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            // While an item is followed, `readFollowed` supplies the application state instead.
            if (!item_) setApplicationState(s);
        });
    }
}

ActivePolling::~ActivePolling() { dispose(); }

void ActivePolling::follow(QQuickItem* item) {
    if (!item || item_ == item) return;
    item_ = item;
    lifecycle_ = qobject_cast<ViewLifecycle*>(qmlAttachedPropertiesObject<ViewLifecycle>(item, true));
    environment_ = ViewEnvironment::of(qmlEngine(item));
    if (lifecycle_) {
        connect(lifecycle_, &ViewLifecycle::shownChanged, this, &ActivePolling::readFollowed);
        connect(lifecycle_, &ViewLifecycle::resumedChanged, this, &ActivePolling::readFollowed);
    }
    if (environment_) connect(environment_, &ViewEnvironment::changed, this, &ActivePolling::readFollowed);
    // The item may not be in a window yet; `watchFirstFrame` then gives up and is called again
    // when it gets one.
    connect(item, &QQuickItem::windowChanged, this, &ActivePolling::watchFirstFrame);
    readFollowed();
    watchFirstFrame();
}

void ActivePolling::readFollowed() {
    if (!item_ || !mounted_) return;
    const bool shown = lifecycle_ && lifecycle_->shown();
    const bool active = environment_ ? environment_->applicationActive()
                                     : QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (shown == shown_ && active == appResumed_) return;
    shown_ = shown;
    appResumed_ = active;
    // Before the first frame the state is only recorded; `firstFrameShown` acts on it later.
    if (firstFrame_) syncPolling();
}

void ActivePolling::watchFirstFrame() {
    if (firstFrame_ || !item_) return;
    // Drops the watch on a previous window, so only one is held at a time.
    QObject::disconnect(frameConnection_);
    QQuickWindow* window = item_->window();
    if (!window) return;
    // With a threaded render loop this signal comes from the render thread; `this` as context
    // brings the handler to the object's own thread.
    frameConnection_ = connect(window, &QQuickWindow::frameSwapped, this, [this] {
        QObject::disconnect(frameConnection_);
        firstFrameShown();
    });
    // An idle window may swap no frame by itself, so one is requested.
    window->update();
}

void ActivePolling::setApplicationState(Qt::ApplicationState state) {
    const bool resumed = state == Qt::ApplicationActive;
    if (resumed == appResumed_) return;
    appResumed_ = resumed;
    if (firstFrame_) syncPolling();
}

void ActivePolling::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (firstFrame_) syncPolling();
}

void ActivePolling::firstFrameShown() {
    if (firstFrame_ || !mounted_) return;
    firstFrame_ = true;
    syncPolling();
}

void ActivePolling::dispose() {
    if (!mounted_) return;
    QObject::disconnect(frameConnection_);
    // Cleared before stopping, so later state changes and frames are ignored and a second call
    // does nothing.
    mounted_ = false;
    appResumed_ = false;
    stopPolling();
}

void ActivePolling::syncPolling() {
    if (canPoll()) {
        startPolling();
    } else {
        stopPolling();
    }
}

void ActivePolling::startPolling() {
    if (!canPoll() || polling_) return;
    polling_ = true;
    ++generation_;
    emit pollingChanged();
    runPoll(generation_);
}

void ActivePolling::stopPolling() {
    const bool was = polling_;
    polling_ = false;
    // A poll still awaiting cannot be interrupted here, only outdated: if it began as generation
    // 5, a stop and restart make it 7, and it will not schedule another run.
    ++generation_;
    timer_.stop();
    if (was) emit pollingChanged();
}

bool ActivePolling::isCurrentPoll(int generation) const {
    return canPoll() && polling_ && generation == generation_;
}

void ActivePolling::runPoll(int generation) {
    auto task = pollTask(QPointer<ActivePolling>(this), generation, poll_, owner_);
    (void)task;  // runs on by itself
}

// The object may be destroyed while the poll awaits, so the coroutine works on its own copies and
// a guarded pointer. A poll that throws is logged and ends only that run.
QCoro::Task<> ActivePolling::pollTask(QPointer<ActivePolling> self, int generation, Poll poll,
                                      QString owner) {
    const IsCurrent isCurrent = [self, generation] { return self && self->isCurrentPoll(generation); };
    try {
        if (poll) co_await poll(isCurrent);
    } catch (const std::exception& e) {
        commonPrint().log(owner + QStringLiteral(" poll error: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    } catch (...) {
        commonPrint().log(owner + QStringLiteral(" poll error: unknown error"), LogLevel::warning);
    }
    // The interval counts from the end of the poll: a poll of 2 s with an interval of 5 s starts
    // every 7 s.
    if (self && self->isCurrentPoll(generation)) self->schedulePoll(generation);
}

void ActivePolling::schedulePoll(int generation) {
    timerGeneration_ = generation;
    timer_.start(interval_);
}

// ---------------------------------------------------------------------------
// TickBuilder

TickBuilder::TickBuilder(QQuickItem* parent) : QQuickItem(parent) {
    polling_ = new ActivePolling(
        QStringLiteral("TickBuilder"), std::chrono::milliseconds(duration_),
        [this](const ActivePolling::IsCurrent&) -> QCoro::Task<> {
            ++tick_;
            emit tickChanged();
            co_return;
        },
        this);
    connect(polling_, &ActivePolling::pollingChanged, this, &TickBuilder::runningChanged);
}

TickBuilder::~TickBuilder() {
    // Disconnected first, so the `pollingChanged` sent by `dispose` does not reach a
    // half-destroyed item. Waiting for the child's own deletion would be too late, as the poll
    // uses this object's members.
    QObject::disconnect(polling_, nullptr, this, nullptr);
    polling_->dispose();
}

void TickBuilder::setDuration(int ms) {
    if (ms < 1) ms = 1;
    if (ms == duration_) return;
    duration_ = ms;
    polling_->setInterval(std::chrono::milliseconds(ms));
    emit durationChanged();
}

void TickBuilder::componentComplete() {
    QQuickItem::componentComplete();
    // Followed only now, so a duration set in QML is in place first.
    polling_->follow(this);
}

}  // namespace brisel
