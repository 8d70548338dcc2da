#pragma once

// A queue of asynchronous tasks that run strictly one after another, in the
// order they were submitted; a task starts when the one before it has ended,
// however that ended. The submitter gets a future of its own task's outcome.
// The queue's bookkeeping is shared with the queued runs, so the scheduler
// may go while tasks still wait (a task must then not reach its owner: check
// the owner's own life flag first).

#include "app/common/async/future.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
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
        ++*pending_;
        return futureOf(run<T>(std::move(previous), std::move(task), std::move(ended), pending_));
    }

    // Tasks submitted and not yet ended.
    int pending() const { return *pending_; }
    // Completes when every task submitted so far has ended.
    Future<Unit> idle() const { return tail_; }

  private:
    template <class T>
    static QCoro::Task<T> run(Future<Unit> previous, std::function<QCoro::Task<T>()> task,
                              Completer<Unit> ended, std::shared_ptr<int> pending) {
        co_await previous;
        struct EndOfTurn {
            Completer<Unit> ended;
            std::shared_ptr<int> pending;
            ~EndOfTurn() {
                --*pending;
                ended.complete(Unit{});
            }
        } turn{std::move(ended), std::move(pending)};
        auto running = task();
        if constexpr (std::is_void_v<T>) {
            co_await running;
        } else {
            T result = co_await running;
            co_return result;
        }
    }

    Future<Unit> tail_ = Future<Unit>::ready(Unit{});
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);
};

}  // namespace brisel
