#pragma once

// How the client waits, everywhere:
// - a sequential flow is a `QCoro::Task` that awaits what it needs;
// - a `Future` (here) only where several parties await one result: a
//   lifecycle request that later requests join, a close every caller shares,
//   the racing of several waits in `whenAny`; `futureOf` starts a task whose
//   outcome is shared that way;
// - a `QFuture` only at a thread boundary (QtConcurrent workers, the
//   database's worker), awaited through QCoro.
//
// This file: the shared, many-times awaitable `Future` completed through a
// `Completer`, and a wait for whichever of several futures completes first
// (with an optional time-out).
//
// Everything here lives on one thread with a Qt event loop. Completing a
// future never runs a waiting coroutine inside the completing call: the
// resumption is posted to the event loop (or to the enclosing ResumeScope),
// so a completer may be completed from any handler without the waiter running
// in the middle of it.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimerEvent>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brisel {

// Result type of futures that carry no value.
struct Unit {
    friend bool operator==(Unit, Unit) = default;
};

namespace async_detail {

// One-shot timers keyed by id on the calling thread, without a QObject per
// timer.
class TimerHub final : public QObject {
  public:
    static TimerHub& forThread();

    int schedule(std::chrono::milliseconds delay, std::function<void()> fire);
    void cancel(int id);

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    std::unordered_map<int, std::function<void()>> pending_;
};

// Runs `fn` on the next turn of the event loop, or, while a ResumeScope is
// open on this thread, when the outermost scope ends.
void post(std::function<void()> fn);

// Opened by a handler of incoming data whose last act may complete futures
// (a reply completing its call): the resumptions those completions would post
// to the event loop run instead, in order, when the outermost scope ends.
// They still run after the completing call has returned, only without another
// trip through the loop. Open it where nothing of the handler is used after
// the scope ends, since a resumed waiter may destroy the handler's owner.
class ResumeScope {
  public:
    ResumeScope();
    ~ResumeScope();
    ResumeScope(const ResumeScope&) = delete;
    ResumeScope& operator=(const ResumeScope&) = delete;

  private:
    bool outermost_;
};

class StateBase {
  public:
    using Listener = std::function<void()>;

    bool isCompleted() const { return completed_; }

    // Listeners run synchronously, in order, when the state completes; a
    // listener added to a completed state runs at once.
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t ticket);

  protected:
    void markCompleted();

  private:
    bool completed_ = false;
    std::uint64_t nextTicket_ = 0;
    std::vector<std::pair<std::uint64_t, Listener>> listeners_;
};

template <class T>
class State final : public StateBase {
  public:
    bool complete(T value) {
        if (isCompleted()) {
            return false;
        }
        value_.emplace(std::move(value));
        markCompleted();
        return true;
    }
    bool fail(std::exception_ptr error) {
        if (isCompleted()) {
            return false;
        }
        error_ = std::move(error);
        markCompleted();
        return true;
    }
    T result() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
        return *value_;
    }
    // The value moved out, for the one reader of a result too large to copy.
    T takeResult() {
        if (error_) {
            std::rethrow_exception(error_);
        }
        return std::move(*value_);
    }
    std::exception_ptr error() const { return error_; }

  private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

// Suspends a coroutine until one of `states` completes or `timeout` passes.
class AnyAwaiter {
  public:
    AnyAwaiter(std::vector<std::shared_ptr<StateBase>> states,
               std::optional<std::chrono::milliseconds> timeout)
        : states_(std::move(states)), timeout_(timeout) {}
    AnyAwaiter(const AnyAwaiter&) = delete;
    AnyAwaiter& operator=(const AnyAwaiter&) = delete;
    AnyAwaiter(AnyAwaiter&&) = default;
    ~AnyAwaiter();

    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    // The index of the first completed state, or -1 on the time-out.
    int await_resume();

  private:
    struct Wait {
        std::coroutine_handle<> handle;
        bool resumed = false;
        int index = -1;
    };

    int firstCompleted() const;
    void detach();

    std::vector<std::shared_ptr<StateBase>> states_;
    std::optional<std::chrono::milliseconds> timeout_;
    std::shared_ptr<Wait> wait_;
    std::vector<std::uint64_t> tickets_;
    int timerId_ = 0;
};

}  // namespace async_detail

template <class T>
class Completer;

// A shared handle on a result that completes once; it may be awaited any
// number of times, by any number of coroutines.
template <class T>
class Future {
  public:
    using value_type = T;

    Future() = default;

    static Future ready(T value) {
        Future f;
        f.state_->complete(std::move(value));
        return f;
    }
    static Future failed(std::exception_ptr error) {
        Future f;
        f.state_->fail(std::move(error));
        return f;
    }

    bool isCompleted() const { return state_->isCompleted(); }
    bool isFailed() const { return state_->isCompleted() && state_->error() != nullptr; }
    // The value or the failure; only on a completed future.
    T result() const { return state_->result(); }
    // The value moved out (the failure thrown): only for a future that
    // nobody else reads, once.
    T takeResult() const { return state_->takeResult(); }
    std::exception_ptr error() const { return state_->error(); }

    // Calls `fn` (synchronously) when the future completes, at once when it
    // already has.
    void onCompleted(std::function<void()> fn) const { state_->addListener(std::move(fn)); }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<async_detail::State<T>> state;
            async_detail::AnyAwaiter any;
            bool await_ready() { return any.await_ready(); }
            void await_suspend(std::coroutine_handle<> handle) { any.await_suspend(handle); }
            T await_resume() {
                any.await_resume();
                return state->result();
            }
        };
        return Awaiter{state_, async_detail::AnyAwaiter({state_}, std::nullopt)};
    }

    std::shared_ptr<async_detail::StateBase> stateBase() const { return state_; }

  private:
    friend class Completer<T>;
    std::shared_ptr<async_detail::State<T>> state_ = std::make_shared<async_detail::State<T>>();
};

// The producing side of a `Future`. Completing twice is ignored.
template <class T>
class Completer {
  public:
    Completer() = default;

    Future<T> future() const { return future_; }
    bool isCompleted() const { return future_.isCompleted(); }
    bool complete(T value) const { return future_.state_->complete(std::move(value)); }
    bool fail(std::exception_ptr error) const { return future_.state_->fail(std::move(error)); }
    template <class E>
    bool failWith(E error) const {
        return fail(std::make_exception_ptr(std::move(error)));
    }

  private:
    Future<T> future_;
};

// Waits for whichever of `futures` completes first; -1 when `timeout` passes
// first. Without a time-out it waits as long as it takes.
template <class... F>
async_detail::AnyAwaiter whenAny(std::optional<std::chrono::milliseconds> timeout, const F&... futures) {
    return async_detail::AnyAwaiter({futures.stateBase()...}, timeout);
}

// Waits at most `timeout` for `future`; true when it completed in time.
template <class T>
QCoro::Task<bool> waitFor(Future<T> future, std::chrono::milliseconds timeout) {
    const int index = co_await whenAny(timeout, future);
    co_return index == 0;
}

// Starts `task` (already running: QCoro tasks start at once) and returns a
// future of its outcome.
template <class T>
Future<T> futureOf(QCoro::Task<T>&& task) {
    Completer<T> completer;
    Future<T> future = completer.future();
    [](QCoro::Task<T> running, Completer<T> target) -> QCoro::Task<void> {
        try {
            target.complete(co_await running);
        } catch (...) {
            target.fail(std::current_exception());
        }
    }(std::move(task), completer);
    return future;
}

inline Future<Unit> futureOf(QCoro::Task<void>&& task) {
    Completer<Unit> completer;
    Future<Unit> future = completer.future();
    [](QCoro::Task<void> running, Completer<Unit> target) -> QCoro::Task<void> {
        try {
            co_await running;
            target.complete(Unit{});
        } catch (...) {
            target.fail(std::current_exception());
        }
    }(std::move(task), completer);
    return future;
}

}  // namespace brisel
