#pragma once

// Asynchronous flows on the event loop: retrying a task whose result may ask
// for another try. (Tasks that must run one after another queue on
// app/providers/actions/serial_task_scheduler.h.)

#include <QTimer>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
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

}  // namespace brisel
