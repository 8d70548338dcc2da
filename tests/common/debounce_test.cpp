#include "app/common/debounce.h"

#include "app/common/common_print.h"
#include "tests/common/qt_print.h"
#include "tests/support/test_util.h"

#include <QString>

#include <gtest/gtest.h>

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

// Each new call restarts the wait: with calls spaced by less than the
// duration, nothing runs until the duration has passed after the last one.
TEST_F(ScheduleTest, DebounceRestartsTheWaitOnEveryCall) {
    Debouncer slow{40ms};
    for (const char* name : {"first", "second", "third"}) {
        slow.call(FunctionTag::applyProfile, [this, name] { runs.push_back(name); });
        settle(25ms);  // ends before the pending run of this call could
        EXPECT_TRUE(runs.empty()) << name;
    }
    ASSERT_TRUE(test::waitFor([&] { return !runs.empty(); }));
    settle(80ms);
    EXPECT_EQ(runs, std::vector<QString>{"third"});
}

TEST_F(ScheduleTest, DebounceKeysAreIndependentAndDurationsPerCall) {
    debounce.call(
        FunctionTag::updateConfig, [this] { runs.push_back("config"); }, 40ms);
    debounce.call(
        QStringLiteral("editor add x"), [this] { runs.push_back("text key"); }, 5ms);
    debounce.call(FunctionTag::checkIp, [this] { runs.push_back("default"); });
    settle(120ms);
    EXPECT_EQ(runs, (std::vector<QString>{"text key", "default", "config"}));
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

TEST(ScheduleSingletons, SameInstanceWithTheDefaultDuration) {
    EXPECT_EQ(&debouncer(), &debouncer());
    EXPECT_EQ(&throttler(), &throttler());
    EXPECT_EQ(debouncer().defaultDuration(), 600ms);
    EXPECT_EQ(throttler().defaultDuration(), 600ms);
}

}  // namespace
}  // namespace brisel
