#pragma once

// A queue of asynchronous tasks that run strictly one after another, in the
// order they were submitted; a task starts when the one before it has ended,
// however that ended. The submitter gets a future of its own task's outcome.

#include "app/common/async/future.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <type_traits>
#include <utility>

namespace brisel {

class SerialTaskScheduler {
  public:
    // A Future<T>, or a Future<Unit> for a task without a value.
    template <class T>
    auto submit(std::function<QCoro::Task<T>()> task) {
        Future<Unit> previous = tail_;
        Completer<Unit> ended;
        tail_ = ended.future();
        ++pending_;
        return futureOf(run<T>(std::move(previous), std::move(task), std::move(ended), &pending_));
    }

    // Tasks submitted and not yet ended.
    int pending() const { return pending_; }

  private:
    template <class T>
    static QCoro::Task<T> run(Future<Unit> previous, std::function<QCoro::Task<T>()> task,
                              Completer<Unit> ended, int* pending) {
        co_await previous;
        struct EndOfTurn {
            Completer<Unit> ended;
            int* pending;
            ~EndOfTurn() {
                --*pending;
                ended.complete(Unit{});
            }
        } turn{std::move(ended), pending};
        auto running = task();
        if constexpr (std::is_void_v<T>) {
            co_await running;
        } else {
            T result = co_await running;
            co_return result;
        }
    }

    Future<Unit> tail_ = Future<Unit>::ready(Unit{});
    int pending_ = 0;
};

}  // namespace brisel
