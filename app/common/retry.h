#pragma once

// Asynchronous flows on the event loop: retrying a task whose result may ask
// for another try, and running tasks strictly one after another.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace brisel {

inline constexpr int kDefaultRetryAttempts = 3;
inline constexpr std::chrono::milliseconds kDefaultRetryDelay{200};

template <class Fn>
using TaskResult = typename std::invoke_result_t<Fn&>::value_type;

// Awaits `task()` up to `maxAttempts` times, `delay` apart, while
// `retryIf(result)` holds; answers the last result. With `maxAttempts` below 1
// nothing runs and the call fails with "retry error". A failure of the task
// or the predicate ends the retry at once. Keep the task in a named value
// before awaiting it (`auto t = retry(..); co_await t;`): GCC 12 mishandles
// lambda temporaries passed to a coroutine inside a co_await expression.
template <class Predicate, class Fn>
QCoro::Task<TaskResult<Fn>> retry(Predicate retryIf, Fn task, int maxAttempts = kDefaultRetryAttempts,
                                  std::chrono::milliseconds delay = kDefaultRetryDelay) {
    if (maxAttempts < 1) {
        throw std::runtime_error("retry error");
    }
    for (int attempt = 1;; ++attempt) {
        auto running = task();
        auto result = co_await running;
        if (!retryIf(result) || attempt >= maxAttempts) {
            co_return result;
        }
        // A precise timer: a coarse one may end the pause up to 5% early.
        QTimer pause;
        pause.setTimerType(Qt::PreciseTimer);
        pause.setSingleShot(true);
        pause.start(delay);
        co_await pause;
    }
}

// Runs queued asynchronous tasks strictly one after another, in the order of
// `run` calls; a failing task fails only its own result. The scheduler must
// outlive the tasks queued on it.
class SerialTaskScheduler {
  public:
    SerialTaskScheduler() = default;
    SerialTaskScheduler(const SerialTaskScheduler&) = delete;
    SerialTaskScheduler& operator=(const SerialTaskScheduler&) = delete;

    // Queues `task` (an asynchronous function without arguments) and answers
    // its result or failure. The task is queued at once, even when the
    // answer is never awaited.
    template <class Fn>
    QCoro::Task<TaskResult<Fn>> run(Fn task) {
        using T = TaskResult<Fn>;
        const std::uint64_t ticket = issued_++;
        co_await Turn{this, ticket};
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        try {
            auto running = task();
            if constexpr (std::is_void_v<T>) {
                co_await running;
                result = true;
            } else {
                result = co_await running;
            }
        } catch (...) {
            error = std::current_exception();
        }
        finish();
        if (error) {
            std::rethrow_exception(error);
        }
        if constexpr (!std::is_void_v<T>) {
            co_return std::move(*result);
        }
    }

    // Tasks queued and not yet finished.
    std::uint64_t pending() const { return issued_ - serving_; }

  private:
    struct Turn {
        SerialTaskScheduler* scheduler;
        std::uint64_t ticket;
        bool await_ready() const noexcept { return scheduler->serving_ == ticket; }
        void await_suspend(std::coroutine_handle<> handle) { scheduler->waiting_[ticket] = handle; }
        void await_resume() const noexcept {}
    };

    void finish() {
        ++serving_;
        const auto next = waiting_.find(serving_);
        if (next == waiting_.end()) {
            return;
        }
        const std::coroutine_handle<> handle = next->second;
        waiting_.erase(next);
        // Resume the next task from the event loop, not from inside the one
        // that just ended, so long queues do not nest.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    std::uint64_t issued_ = 0;
    std::uint64_t serving_ = 0;
    std::map<std::uint64_t, std::coroutine_handle<>> waiting_;
};

}  // namespace brisel
