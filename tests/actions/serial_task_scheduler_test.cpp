/*
 * Checks that tasks given to one scheduler run strictly one after another in the order of
 * submission, and that neither a failing task nor the scheduler's own end stops those behind it.
 * Each submit takes a function that creates a coroutine and returns a future at once. The tests
 * then run the event loop until the last future settles, which implies that the earlier ones are
 * done.
 */
#include "app/providers/actions/serial_task_scheduler.h"

#include "tests/support/task_await.h"

#include <QString>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace brisel {
namespace {

using namespace std::chrono_literals;

TEST(SerialTaskScheduler, RunsInOrderOneAtATime) {
    SerialTaskScheduler scheduler;
    std::vector<QString> events;
    int active = 0;
    int maxActive = 0;
    // Returns a function that starts a task, not a started task. A coroutine lambda reads its
    // captures through the closure, so that function must stay alive until its task ends.
    auto make = [&](QString name, std::chrono::milliseconds length) {
        return std::function<QCoro::Task<QString>()>([&, name, length]() -> QCoro::Task<QString> {
            events.push_back("start " + name);
            maxActive = std::max(maxActive, ++active);
            auto pause = QCoro::sleepFor(length);
            co_await pause;
            --active;
            events.push_back("end " + name);
            co_return name;
        });
    };
    // The lengths make overlap visible: run side by side, b would end after 1 ms, before c and a.
    auto a = scheduler.submit(make("a", 15ms));
    auto b = scheduler.submit(make("b", 1ms));
    auto c = scheduler.submit(make("c", 5ms));
    EXPECT_EQ(scheduler.pending(), 3);
    ASSERT_TRUE(test::settle(c));
    EXPECT_EQ(a.result(), "a");
    EXPECT_EQ(b.result(), "b");
    EXPECT_EQ(c.result(), "c");
    EXPECT_EQ(events, (std::vector<QString>{"start a", "end a", "start b", "end b", "start c", "end c"}));
    EXPECT_EQ(maxActive, 1);
    EXPECT_EQ(scheduler.pending(), 0);
    EXPECT_TRUE(scheduler.idle().isCompleted());
}

TEST(SerialTaskScheduler, AFailureFailsOnlyItsOwnTaskAndTheQueueMayGoFirst) {
    auto scheduler = std::make_unique<SerialTaskScheduler>();
    bool laterRan = false;
    auto first = scheduler->submit(std::function<QCoro::Task<void>()>([]() -> QCoro::Task<void> {
        auto pause = QCoro::sleepFor(1ms);
        co_await pause;
        throw std::runtime_error("setup failed");
    }));
    auto second = scheduler->submit(std::function<QCoro::Task<int>()>([&]() -> QCoro::Task<int> {
        laterRan = true;
        co_return 7;
    }));
    // The scheduler goes while both still wait: they run in their turn all
    // the same.
    scheduler.reset();
    ASSERT_TRUE(test::settle(second));
    // The error stays in the first future; the second still gets its 7.
    EXPECT_TRUE(first.isFailed());
    EXPECT_EQ(second.result(), 7);
    EXPECT_TRUE(laterRan);
}

}  // namespace
}  // namespace brisel
