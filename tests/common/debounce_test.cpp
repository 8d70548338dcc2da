#include "app/common/debounce.h"

#include "app/common/common_print.h"
#include "tests/common/qt_print.h"
#include "tests/support/test_util.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// Timers of one loop fire in order of expiry, so a marker scheduled after
// everything else, with a longer duration, shows that nothing else is left.
class ScheduleTest : public ::testing::Test {
  protected:
    void settle(std::chrono::milliseconds after) {
        bool done = false;
        marker.call(
            QStringLiteral("marker"), [&] { done = true; }, after);
        ASSERT_TRUE(test::waitFor([&] { return done; }));
    }
    Debouncer debounce{20ms};
    Throttler throttle{20ms};
    Debouncer marker;
    std::vector<QString> runs;
};

TEST_F(ScheduleTest, DebounceRunsOnlyTheLastCallOfABurst) {
    for (const char* name : {"first", "second", "third"}) {
        debounce.call(FunctionTag::applyProfile, [this, name] { runs.push_back(name); });
    }
    EXPECT_TRUE(runs.empty());  // nothing runs before the duration
    settle(80ms);
    EXPECT_EQ(runs, std::vector<QString>{"third"});
    EXPECT_FALSE(debounce.isPending(FunctionTag::applyProfile));
}

using Clock = std::chrono::steady_clock;

// Each new call restarts the wait: the function of the last call runs, and
// not before the full duration has passed after that call. The next call is
// made by a marker started just before the previous call with half the
// duration: the marker always expires first and makes its call before the
// pending run could fire, however busy the machine is.
TEST_F(ScheduleTest, DebounceRestartsTheWaitOnEveryCall) {
    constexpr auto duration = 60ms;
    Debouncer slow{duration};
    Clock::time_point lastCall;
    Clock::time_point ran;
    const std::vector<QString> names = {"first", "second", "third"};
    std::size_t next = 0;
    std::vector<bool> emptyBeforeCall;
    std::function<void()> callNext = [&] {
        emptyBeforeCall.push_back(runs.empty());
        const QString name = names[next++];
        if (next < names.size()) {
            marker.call(QStringLiteral("half"), callNext, duration / 2);
        }
        lastCall = Clock::now();
        slow.call(FunctionTag::applyProfile, [this, name, &ran] {
            ran = Clock::now();
            runs.push_back(name);
        });
    };
    callNext();
    ASSERT_TRUE(test::waitFor([&] { return !runs.empty(); }));
    EXPECT_EQ(emptyBeforeCall, std::vector<bool>(names.size(), true));
    EXPECT_GE(ran - lastCall, duration);
    EXPECT_FALSE(slow.isPending(FunctionTag::applyProfile));
    settle(2 * duration);
    EXPECT_EQ(runs, std::vector<QString>{"third"});
}

// Never early: a debounced or throttled function runs no sooner than its
// duration after the call, also for durations that coarse timers would round
// to a nearby tick.
TEST_F(ScheduleTest, DebounceAndThrottleNeverRunEarly) {
    int done = 0;
    std::vector<std::chrono::nanoseconds> early;
    for (int i = 0; i < 8; ++i) {
        const auto duration = std::chrono::milliseconds(103 + 7 * i);
        const auto started = Clock::now();
        const auto check = [&, duration, started] {
            const auto elapsed = Clock::now() - started;
            if (elapsed < duration) {
                early.push_back(elapsed);
            }
            ++done;
        };
        debounce.call(QStringLiteral("key %1").arg(i), check, duration);
        throttle.call(QStringLiteral("key %1").arg(i), check, duration);
        ASSERT_TRUE(test::waitFor([&] { return done == 2 * (i + 1); }));
    }
    EXPECT_TRUE(early.empty()) << early.size() << " ran early";
}

// Keys are independent and each call takes its own duration: each function
// runs once, no sooner than its own duration after its call. Calls made in
// order of increasing duration run in that order.
TEST_F(ScheduleTest, DebounceKeysAreIndependentAndDurationsPerCall) {
    std::vector<std::pair<QString, Clock::duration>> ran;
    const auto record = [&](const QString& name, Clock::time_point called) {
        return [&ran, name, called] { ran.emplace_back(name, Clock::now() - called); };
    };
    debounce.call(QStringLiteral("editor add x"), record("text key", Clock::now()), 5ms);
    debounce.call(FunctionTag::checkIp, record("default", Clock::now()));
    debounce.call(FunctionTag::updateConfig, record("config", Clock::now()), 40ms);
    ASSERT_TRUE(test::waitFor([&] { return ran.size() == 3; }));
    ASSERT_EQ(ran[0].first, "text key");
    ASSERT_EQ(ran[1].first, "default");
    ASSERT_EQ(ran[2].first, "config");
    EXPECT_GE(ran[0].second, 5ms);
    EXPECT_GE(ran[1].second, 20ms);
    EXPECT_GE(ran[2].second, 40ms);
}

TEST_F(ScheduleTest, DebouncedFunctionMayDebounceItsOwnKey) {
    int count = 0;
    std::function<void()> again = [&] {
        ++count;
        if (count == 1) {
            debounce.call(FunctionTag::updateGroups, again);
        }
    };
    debounce.call(FunctionTag::updateGroups, again);
    ASSERT_TRUE(test::waitFor([&] { return count == 2; }));
    settle(80ms);
    EXPECT_EQ(count, 2);
}

TEST_F(ScheduleTest, DebounceCancel) {
    debounce.cancel(FunctionTag::suspend);  // nothing pending: nothing happens
    debounce.call(FunctionTag::suspend, [this] { runs.push_back("cancelled"); });
    debounce.cancel(FunctionTag::suspend);
    EXPECT_FALSE(debounce.isPending(FunctionTag::suspend));
    debounce.call(FunctionTag::suspend, [this] { runs.push_back("fresh"); });
    settle(80ms);
    EXPECT_EQ(runs, std::vector<QString>{"fresh"});
}

TEST_F(ScheduleTest, ThrottleTrailingRunsTheFirstFunctionAtTheEndOfTheWindow) {
    EXPECT_FALSE(throttle.call(FunctionTag::logs, [this] { runs.push_back("first"); }));
    EXPECT_TRUE(throttle.call(FunctionTag::logs, [this] { runs.push_back("second"); }));
    EXPECT_TRUE(runs.empty());
    ASSERT_TRUE(test::waitFor([&] { return !throttle.isPending(FunctionTag::logs); }));
    EXPECT_EQ(runs, std::vector<QString>{"first"});
    EXPECT_FALSE(throttle.call(FunctionTag::logs, [this] { runs.push_back("after"); }));
    settle(80ms);
    EXPECT_EQ(runs, (std::vector<QString>{"first", "after"}));
}

TEST_F(ScheduleTest, ThrottleLeadingRunsAtOnceAndDropsInsideTheWindow) {
    EXPECT_FALSE(throttle.call(
        FunctionTag::renderPause, [this] { runs.push_back("lead"); }, 20ms, true));
    EXPECT_EQ(runs, std::vector<QString>{"lead"});
    EXPECT_TRUE(throttle.call(
        FunctionTag::renderPause, [this] { runs.push_back("dropped"); }, 20ms, true));
    ASSERT_TRUE(test::waitFor([&] { return !throttle.isPending(FunctionTag::renderPause); }));
    EXPECT_EQ(runs, std::vector<QString>{"lead"});
}

TEST_F(ScheduleTest, ThrottleCancelDropsThePendingRun) {
    throttle.call(FunctionTag::requests, [this] { runs.push_back("cancelled"); });
    throttle.cancel(FunctionTag::requests);
    EXPECT_FALSE(throttle.call(FunctionTag::requests, [this] { runs.push_back("fresh"); }));
    settle(80ms);
    EXPECT_EQ(runs, std::vector<QString>{"fresh"});
}

TEST_F(ScheduleTest, AFailingFunctionIsLoggedAndLaterOnesStillRun) {
    std::vector<QString> logged;
    commonPrint().attach([&](LogLevel level, const QString& line) {
        if (level == LogLevel::error) {
            logged.push_back(line);
        }
    });
    debounce.call(
        FunctionTag::savePreferences, [] { throw std::runtime_error("disk full"); }, 5ms);
    debounce.call(
        FunctionTag::autoLaunch, [this] { runs.push_back("next"); }, 10ms);
    settle(60ms);
    commonPrint().attach({});
    EXPECT_EQ(runs, std::vector<QString>{"next"});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].contains("disk full"));
}

TEST(ScheduleSingletons, TheInstalledOnesHaveTheDefaultDuration) {
    EXPECT_EQ(debouncer().defaultDuration(), 600ms);
    EXPECT_EQ(throttler().defaultDuration(), 600ms);
}

}  // namespace
}  // namespace brisel
