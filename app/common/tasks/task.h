#pragma once

// Background tasks: a public function copies its arguments to a fresh worker
// of the shared pool, runs the body there and hands back a future of the
// copied result. A failure inside the worker completes the future with a
// `TaskError` that carries the failure's text, so callers meet one error type
// whatever the body threw.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QException>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace brisel {

class TaskError : public QException {
  public:
    explicit TaskError(std::string message) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }

    void raise() const override { throw *this; }
    TaskError* clone() const override { return new TaskError(*this); }

  private:
    std::string message_;
};

// Runs `body(args...)` on a worker with copies of `args`. Whatever the body
// throws reaches the future's consumer as a TaskError (a TaskError or one of
// its subclasses passes through unchanged).
template <class Body, class... Args>
auto runTask(Body body, Args... args) {
    using Result = std::invoke_result_t<Body, Args&&...>;
    return QtConcurrent::run([body = std::move(body), ... args = std::move(args)]() mutable -> Result {
        try {
            return body(std::move(args)...);
        } catch (const QException&) {
            throw;
        } catch (const std::exception& error) {
            throw TaskError(error.what());
        } catch (...) {
            throw TaskError("unknown failure in a background task");
        }
    });
}

// Awaits `future` and moves its result out; a failure is thrown. Awaiting
// the future itself copies the result on the awaiting thread, which for a
// large one (thousands of records) costs what the worker was meant to save.
template <class T>
QCoro::Task<T> takeWhenDone(QFuture<T> future) {
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

// Lets `value` go on a worker: freeing thousands of records costs the
// calling thread nothing.
template <class T>
void dropOnWorker(T value) {
    auto held = std::make_shared<T>(std::move(value));
    (void)QtConcurrent::run([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace brisel
