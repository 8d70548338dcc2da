/*
 * Delays or drops repeated requests by keeping one map entry per key, whose presence means that a
 * run or a window is pending. Both tools create a single-shot timer through start and give it up
 * through release when it expires. They differ in order: the debouncer replaces the pending timer
 * and frees the key before running the function, while the throttler refuses new requests as long
 * as the entry stands. Callers' functions run behind a guard that logs exceptions.
 */
#include "app/common/debounce.h"

#include "app/common/common_print.h"
#include "app/common/service_slot.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

namespace brisel {

KeyedTimers::KeyedTimers(std::chrono::milliseconds defaultDuration, QObject* parent)
    : QObject(parent), defaultDuration_(defaultDuration) {}

KeyedTimers::~KeyedTimers() = default;  // the timers are children

void KeyedTimers::cancel(const DebounceKey& key) {
    const auto found = timers_.find(key);
    if (found == timers_.end()) {
        return;
    }
    QTimer* timer = found->second;
    timers_.erase(found);
    timer->stop();
    // Deletion is deferred because a function running from this timer's own timeout may cancel its
    // key; deleting the timer at once would destroy the sender in the middle of its signal.
    timer->deleteLater();
}

bool KeyedTimers::isPending(const DebounceKey& key) const { return timers_.contains(key); }

QTimer* KeyedTimers::start(const DebounceKey& key, std::optional<std::chrono::milliseconds> duration,
                           std::function<void()> onExpiry) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The durations are promises ("600 ms after the last call"): a coarse
    // timer may fire up to 5% early.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, std::move(onExpiry));
    // This replaces an entry without stopping the timer it held, which is why Debouncer::call
    // cancels first.
    timers_[key] = timer;
    timer->start(duration.value_or(defaultDuration_));
    return timer;
}

void KeyedTimers::release(const DebounceKey& key, QTimer* timer) {
    const auto found = timers_.find(key);
    // The pointer is compared so that an expiring timer cannot remove the entry of a newer one
    // under the same key.
    if (found != timers_.end() && found->second == timer) {
        timers_.erase(found);
    }
    timer->stop();
    timer->deleteLater();
}

void KeyedTimers::runGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        commonPrint().log(
            QStringLiteral("unhandled error in a scheduled task: ") + QString::fromUtf8(e.what()),
            LogLevel::error);
    } catch (...) {
        commonPrint().log(QStringLiteral("unhandled error in a scheduled task"), LogLevel::error);
    }
}

void Debouncer::call(const DebounceKey& key, std::function<void()> fn,
                     std::optional<std::chrono::milliseconds> duration) {
    // Each call restarts the wait: with 600 ms, calls at 0, 200 and 400 ms give one run at about
    // 1000 ms.
    cancel(key);
    // The callback needs the timer that start has yet to return, so both share this cell. It is
    // filled before control returns to the event loop, hence before the timer can fire.
    auto timer = std::make_shared<QTimer*>(nullptr);
    *timer = start(key, duration, [this, key, timer, fn = std::move(fn)] {
        // The slot object dies with the timer; keep the function alive past
        // the release.
        const auto run = fn;
        release(key, *timer);
        runGuarded(run);
    });
}

bool Throttler::call(const DebounceKey& key, std::function<void()> fn,
                     std::optional<std::chrono::milliseconds> duration, bool fire) {
    if (isPending(key)) {
        return true;
    }
    auto timer = std::make_shared<QTimer*>(nullptr);
    if (fire) {
        runGuarded(fn);
        *timer = start(key, duration, [this, key, timer] { release(key, *timer); });
    } else {
        *timer = start(key, duration, [this, key, timer, fn = std::move(fn)] {
            const auto run = fn;
            // The key is still pending while the function runs, so a request it makes for the same
            // key is dropped. The guard swallows exceptions, so the release below is reached.
            runGuarded(run);
            release(key, *timer);
        });
    }
    return false;
}

Debouncer& debouncer() { return ServiceSlot<Debouncer>::require("debouncer()"); }
Throttler& throttler() { return ServiceSlot<Throttler>::require("throttler()"); }

}  // namespace brisel
