#pragma once

// A view's read of a figure or a list from the core. A failed read is logged
// as "<what> error: <error>" (at the debug level when the core is merely
// absent or slow to answer, else as a warning) and yields nothing, so the
// view keeps what it shows and reads again at its next turn.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace brisel {

void logCoreReadFailure(const QString& what, const std::exception_ptr& error);

template <class T>
QCoro::Task<std::optional<T>> readFromCore(QString what, QCoro::Task<T> reading) {
    std::exception_ptr failure;
    try {
        co_return co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    logCoreReadFailure(what, failure);
    co_return std::nullopt;
}

}  // namespace brisel
