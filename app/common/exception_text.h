// The message of a caught exception, for logs and notifications.
#pragma once

#include <QString>

#include <exception>

namespace brisel {

// what() of the exception `error` holds, or `fallback` when it is not a
// std::exception.
inline QString exceptionText(const std::exception_ptr& error, const QString& fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return fallback;
    }
}

}  // namespace brisel
