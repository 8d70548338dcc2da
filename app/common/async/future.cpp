/*
 * Carries a completion from a state to the coroutine waiting on it. AnyAwaiter registers a
 * listener on each state and, if asked, a timer in the thread's TimerHub; the first to fire
 * records its index and wakes the coroutine. Completions wake it through post, which queues on the
 * event loop or in the open ResumeScope. On resumption, or on destruction, the awaiter withdraws
 * its remaining listeners and timer.
 */
#include "app/common/async/future.h"

#include <QThread>

#include <algorithm>

namespace brisel::async_detail {

namespace {

// One hub per thread, destroyed with the thread's storage; the main thread's
// goes earlier, with the application object.
thread_local std::unique_ptr<TimerHub> hub;

void dropMainThreadHub() { hub.reset(); }

}  // namespace

TimerHub& TimerHub::forThread() {
    if (!hub) {
        hub = std::make_unique<TimerHub>();
        const QCoreApplication* application = QCoreApplication::instance();
        // Only the main thread's hub needs the routine, which Qt runs while the application object
        // is being destroyed.
        if (application != nullptr && QThread::currentThread() == application->thread()) {
            qAddPostRoutine(dropMainThreadHub);
        }
    }
    return *hub;
}

int TimerHub::schedule(std::chrono::milliseconds delay, std::function<void()> fire) {
    // A negative delay counts as zero.
    const auto ms = std::max<std::chrono::milliseconds::rep>(0, delay.count());
    const int id = startTimer(std::chrono::milliseconds(ms), Qt::PreciseTimer);
    if (id == 0) {
        // The loop refused a timer (it should not); fire on the next turn.
        post(std::move(fire));
        // 0 is never a live timer id, and cancel ignores it.
        return 0;
    }
    pending_.emplace(id, std::move(fire));
    return id;
}

void TimerHub::cancel(int id) {
    if (id == 0) {
        return;
    }
    if (pending_.erase(id) != 0) {
        killTimer(id);
    }
}

void TimerHub::timerEvent(QTimerEvent* event) {
    const int id = event->timerId();
    // Qt timers repeat, so the timer is stopped at its first event to make it one-shot.
    killTimer(id);
    auto it = pending_.find(id);
    if (it == pending_.end()) {
        return;
    }
    // Moved out and erased before the call, because the callback may schedule or cancel timers and
    // so change the map.
    auto fire = std::move(it->second);
    pending_.erase(it);
    fire();
}

namespace {
// The resumptions collected by the open ResumeScope of this thread.
thread_local std::vector<std::function<void()>>* collected = nullptr;
}  // namespace

// A nested scope only joins the list of the outermost one, which alone runs and frees it.
ResumeScope::ResumeScope() : outermost_(collected == nullptr) {
    if (outermost_) {
        collected = new std::vector<std::function<void()>>();
    }
}

ResumeScope::~ResumeScope() {
    if (!outermost_) {
        return;
    }
    // What the resumed code posts in turn joins the end of the list.
    for (std::size_t i = 0; i < collected->size(); ++i) {
        // Running an entry may append to the vector and reallocate it, hence the index loop and
        // the move to a local.
        auto fn = std::move((*collected)[i]);
        fn();
    }
    delete collected;
    collected = nullptr;
}

void post(std::function<void()> fn) {
    if (collected != nullptr) {
        collected->push_back(std::move(fn));
        return;
    }
    // With no application object there is no loop to run on, and the function is dropped.
    QObject* target = QCoreApplication::instance();
    if (target == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

// On a completed state the listener runs before the ticket is returned, and nothing is stored to
// remove.
std::uint64_t StateBase::addListener(Listener listener) {
    const std::uint64_t ticket = ++nextTicket_;
    if (completed_) {
        listener();
        return ticket;
    }
    listeners_.emplace_back(ticket, std::move(listener));
    return ticket;
}

void StateBase::removeListener(std::uint64_t ticket) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [ticket](const auto& entry) { return entry.first == ticket; });
    if (it != listeners_.end()) {
        listeners_.erase(it);
    }
}

void StateBase::markCompleted() {
    // The flag is set and the list moved out first, so a listener may add or remove others during
    // the loop. Removing one then no longer stops it from being called in this round.
    completed_ = true;
    auto listeners = std::move(listeners_);
    listeners_.clear();
    for (auto& [ticket, listener] : listeners) {
        listener();
    }
}

AnyAwaiter::~AnyAwaiter() { detach(); }

// When several are complete, the lowest index wins.
int AnyAwaiter::firstCompleted() const {
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (states_[i]->isCompleted()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool AnyAwaiter::await_ready() {
    if (firstCompleted() >= 0) {
        return true;
    }
    if (timeout_ && timeout_->count() <= 0) {
        return true;  // nothing completed and no time left: a time-out
    }
    return false;
}

void AnyAwaiter::await_suspend(std::coroutine_handle<> handle) {
    wait_ = std::make_shared<Wait>();
    wait_->handle = handle;
    // The callbacks hold the wait weakly: once the awaiter is gone, lock fails and they do
    // nothing.
    std::weak_ptr<Wait> weak = wait_;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        const int index = static_cast<int>(i);
        tickets_.push_back(states_[i]->addListener([weak, index] {
            auto wait = weak.lock();
            if (!wait || wait->resumed) {
                return;
            }
            // Set before posting, so a second completion or the timer cannot resume the handle
            // again.
            wait->resumed = true;
            wait->index = index;
            // Resume from the event loop, never inside the completing call.
            post([wait] { wait->handle.resume(); });
        }));
    }
    if (timeout_) {
        timerId_ = TimerHub::forThread().schedule(*timeout_, [weak] {
            auto wait = weak.lock();
            if (!wait || wait->resumed) {
                return;
            }
            wait->resumed = true;
            wait->index = -1;
            // Resumed directly, since the timer event already comes from the event loop. The local
            // pointer keeps the wait alive if the coroutine destroys the awaiter.
            wait->handle.resume();
        });
    }
}

int AnyAwaiter::await_resume() {
    detach();
    // No wait means await_ready let the coroutine run on, so the index is worked out here; -1 is
    // the spent time-out.
    if (!wait_) {
        return firstCompleted();
    }
    return wait_->index;
}

// Runs on resumption and again in the destructor; clearing the id and tickets makes the second run
// do nothing.
void AnyAwaiter::detach() {
    if (timerId_ != 0) {
        TimerHub::forThread().cancel(timerId_);
        timerId_ = 0;
    }
    for (std::size_t i = 0; i < tickets_.size() && i < states_.size(); ++i) {
        states_[i]->removeListener(tickets_[i]);
    }
    tickets_.clear();
}

}  // namespace brisel::async_detail
