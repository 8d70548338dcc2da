#include "app/common/snowflake.h"

#include "tests/common/qt_print.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace brisel {
namespace {

constexpr std::int64_t kEpoch = Snowflake::kEpochMs;

// A clock that answers the queued times in order, then keeps the last one.
struct ScriptedClock {
    std::shared_ptr<std::vector<std::int64_t>> times = std::make_shared<std::vector<std::int64_t>>();
    std::shared_ptr<std::size_t> next = std::make_shared<std::size_t>(0);
    Snowflake::Clock clock() const {
        return [times = times, next = next] {
            const auto value = times->at(std::min(*next, times->size() - 1));
            ++*next;
            return value;
        };
    }
};

std::int64_t timestampOf(std::int64_t id) { return (id >> 22) + kEpoch; }
std::int64_t sequenceOf(std::int64_t id) { return id & 0xFFF; }

TEST(Snowflake, Layout) {
    ScriptedClock clock;
    *clock.times = {kEpoch + 5, kEpoch + 5, kEpoch + 9};
    Snowflake generator(clock.clock());
    const auto first = generator.id();
    EXPECT_EQ(first, (std::int64_t{5} << 22) + 4096);
    const auto second = generator.id();
    EXPECT_EQ(second, first + 1);  // same millisecond: only the sequence differs
    const auto third = generator.id();
    EXPECT_EQ(timestampOf(third), kEpoch + 9);
    EXPECT_EQ(sequenceOf(third), 0);
    EXPECT_EQ((third >> 12) & 0x3FF, 1);
}

TEST(Snowflake, ClockSteppingBackContinuesFromLastMillisecond) {
    ScriptedClock clock;
    *clock.times = {kEpoch + 1000, kEpoch + 400, kEpoch + 400, kEpoch + 1001};
    Snowflake generator(clock.clock());
    const auto a = generator.id();
    const auto b = generator.id();  // clock went back 600 ms
    const auto c = generator.id();
    const auto d = generator.id();  // clock caught up
    EXPECT_EQ(timestampOf(b), kEpoch + 1000);
    EXPECT_EQ(sequenceOf(b), 1);
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(timestampOf(d), kEpoch + 1001);
    EXPECT_LT(a, b);
    EXPECT_LT(c, d);
}

TEST(Snowflake, SequenceOverflowMovesToNextMillisecondAtOnce) {
    // The clock stands still: 4,096 ids in its millisecond, then the next
    // millisecond is taken without waiting for the clock (a clock that never
    // moves would otherwise hang here), and later ones keep counting from it.
    ScriptedClock frozen;
    frozen.times->assign(1, kEpoch + 50);
    Snowflake generator(frozen.clock());
    std::int64_t last = -1;
    for (int i = 0; i < 3 * 4096 + 5; ++i) {
        const auto id = generator.id();
        ASSERT_GT(id, last);
        last = id;
    }
    EXPECT_EQ(timestampOf(last), kEpoch + 53);
    EXPECT_EQ(sequenceOf(last), 4);
    EXPECT_EQ(*frozen.next, static_cast<std::size_t>(3 * 4096 + 5));  // one clock read per id

    // When the clock catches up past the borrowed milliseconds, ids follow it again.
    ScriptedClock catching;
    catching.times->assign(4097, kEpoch + 80);
    catching.times->push_back(kEpoch + 80);
    catching.times->push_back(kEpoch + 95);
    Snowflake following(catching.clock());
    std::set<std::int64_t> ids;
    std::int64_t previous = -1;
    for (int i = 0; i < 4099; ++i) {
        const auto id = following.id();
        ASSERT_GT(id, previous);
        previous = id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 4099u);
    EXPECT_EQ(timestampOf(previous), kEpoch + 95);
    EXPECT_EQ(sequenceOf(previous), 0);

    // When the clock is behind the used-up millisecond, the next one is borrowed.
    ScriptedClock behind;
    behind.times->assign(1, kEpoch + 80);
    behind.times->insert(behind.times->end(), 5000, kEpoch + 10);
    Snowflake borrowing(behind.clock());
    ids.clear();
    for (int i = 0; i < 5000; ++i) {
        ids.insert(borrowing.id());
    }
    EXPECT_EQ(ids.size(), 5000u);
    EXPECT_EQ(timestampOf(*ids.rbegin()), kEpoch + 81);
}

// A run taken at once gives the ids that as many calls in a row give, with
// the clock read once; the generator goes on after the run.
TEST(Snowflake, TakenRunMatchesCallsInARow) {
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{7}, std::size_t{4095}, std::size_t{4096}, std::size_t{3 * 4096 + 5}}) {
        SCOPED_TRACE(count);
        ScriptedClock frozen;
        frozen.times->assign(1, kEpoch + 50);
        Snowflake calls(frozen.clock());
        Snowflake taken(frozen.clock());
        calls.id();
        taken.id();  // the run starts inside a millisecond already used
        std::vector<std::int64_t> expected;
        for (std::size_t i = 0; i < count; ++i) {
            expected.push_back(calls.id());
        }
        const std::size_t readsBefore = *frozen.next;
        Snowflake::Run run = taken.take(count);
        EXPECT_EQ(*frozen.next, readsBefore + 1);
        std::vector<std::int64_t> got;
        for (std::size_t i = 0; i < count; ++i) {
            got.push_back(run.next());
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(taken.id(), calls.id());
    }

    // Nothing taken: the generator is where it was.
    ScriptedClock clock;
    *clock.times = {kEpoch + 5, kEpoch + 5};
    Snowflake generator(clock.clock());
    const auto first = generator.id();
    generator.take(0);
    EXPECT_EQ(generator.id(), first + 1);
}

TEST(Snowflake, UniqueAcrossThreads) {
    constexpr int kThreads = 6;
    constexpr int kPerThread = 3000;
    std::vector<std::vector<std::int64_t>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                results[static_cast<std::size_t>(t)].push_back(snowflake().id());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::int64_t> all;
    for (const auto& r : results) {
        EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
        all.insert(r.begin(), r.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(Snowflake, BuildIdKeepsGivenId) {
    EXPECT_EQ(Snowflake::buildId(42), 42);
    const auto fresh = Snowflake::buildId(std::nullopt);
    EXPECT_GT(fresh, 0);
    EXPECT_EQ((fresh >> 12) & 0x3FF, 1);
}

}  // namespace
}  // namespace brisel
