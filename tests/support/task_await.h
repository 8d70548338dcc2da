#pragma once

// Running coroutines to their end from a test, spinning the event loop.

#include "app/common/async/future.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace brisel::test {

// Waits (spinning the loop) until the future completes.
template <class T>
bool settle(const Future<T>& future, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return waitFor([&] { return future.isCompleted(); }, limit);
}

// Runs a task to its end and returns its value; a failure is thrown.
template <class T>
T await(QCoro::Task<T>&& task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto future = futureOf(std::move(task));
    EXPECT_TRUE(settle(future, limit));
    return future.result();
}
inline void await(QCoro::Task<void>&& task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto future = futureOf(std::move(task));
    EXPECT_TRUE(settle(future, limit));
    future.result();
}

// The text of the failure a task ends with; empty when it succeeds.
template <class T>
std::string failureOf(QCoro::Task<T>&& task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto future = futureOf(std::move(task));
    EXPECT_TRUE(settle(future, limit));
    if (!future.isFailed()) {
        return {};
    }
    try {
        std::rethrow_exception(future.error());
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace brisel::test
