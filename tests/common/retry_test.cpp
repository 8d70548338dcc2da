/*
 * Checks that retry runs a coroutine again while the predicate accepts its result, stops at the
 * attempt limit and returns the last result. The tasks record their runs in captured locals, and
 * test::runTask drives each call on the event loop until it returns or throws.
 */
#include "app/common/retry.h"

#include "tests/common/qt_print.h"
#include "tests/common/task_util.h"

#include <QString>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace brisel {
namespace {

using namespace std::chrono_literals;

TEST(Retry, AttemptsTable) {
    struct Case {
        const char* name;
        std::function<bool(int)> retryIf;
        int maxAttempts;
        int expectedRuns;
    };
    const std::vector<Case> cases = {
        {"always asks again", [](int) { return true; }, 3, 3},
        {"one attempt", [](int) { return true; }, 1, 1},
        {"satisfied at once", [](int) { return false; }, 3, 1},
        {"satisfied at the second", [](int r) { return r < 2; }, 5, 2},
    };
    for (const auto& c : cases) {
        int runs = 0;
        auto task = [&runs]() -> QCoro::Task<int> {
            // The pause makes the task suspend, so the table covers results that arrive through
            // the event loop.
            auto pause = QCoro::sleepFor(1ms);
            co_await pause;
            co_return ++runs;
        };
        const int result = test::runTask(retry(c.retryIf, task, c.maxAttempts, 1ms));
        EXPECT_EQ(runs, c.expectedRuns) << c.name;
        EXPECT_EQ(result, c.expectedRuns) << c.name;  // the last result is returned
    }
}

TEST(Retry, DefaultIsThreeAttempts) {
    int runs = 0;
    auto task = [&runs]() -> QCoro::Task<int> { co_return ++runs; };
    EXPECT_EQ(test::runTask(retry([](int) { return true; }, task)), 3);
    EXPECT_EQ(kDefaultRetryDelay, 200ms);
}

// Tries are never closer than the delay (a coarse timer could end the pause
// up to 5% early).
TEST(Retry, TriesAreAtLeastTheDelayApart) {
    std::vector<std::chrono::steady_clock::time_point> starts;
    auto task = [&starts]() -> QCoro::Task<int> {
        starts.push_back(std::chrono::steady_clock::now());
        co_return static_cast<int>(starts.size());
    };
    // A timer ending 5% early would fire after about 111 ms and fail the comparison below.
    constexpr auto delay = 117ms;
    EXPECT_EQ(test::runTask(retry([](int) { return true; }, task, 4, delay)), 4);
    ASSERT_EQ(starts.size(), 4u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], delay) << i;
    }
}

TEST(Retry, FailuresReachTheCaller) {
    int runs = 0;
    auto task = [&runs]() -> QCoro::Task<int> { co_return ++runs; };
    try {
        // With a limit of 0 the task is not started, so runs stays 0.
        test::runTask(retry([](int) { return true; }, task, 0, 1ms));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "retry error");
    }
    EXPECT_EQ(runs, 0);

    auto failing = [&runs]() -> QCoro::Task<int> {
        ++runs;
        throw std::runtime_error("core gone");
        // Not reached, but it makes the lambda a coroutine, so the exception travels inside the
        // task instead of leaving the call itself.
        co_return 0;
    };
    // An exception is not a result to ask the predicate about: it ends the retries after one run
    // of three.
    EXPECT_THROW(test::runTask(retry([](int) { return true; }, failing, 3, 1ms)), std::runtime_error);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace brisel
