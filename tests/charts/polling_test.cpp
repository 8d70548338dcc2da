/*
 * These tests drive an ActivePolling through its view and application states and count what its
 * poll callback does. The Loop fixture supplies that callback. It counts each start, can wait on a
 * gate or throw, and counts a result as shown only if the poll is still current. A test sets the
 * fixture's flags, reports the first frame, then changes state or opens gates and reads the
 * counters. Tests of timing use short periods, while those that must see no periodic poll use one
 * hour. Gated polls finish only after the posted events are drained.
 */
#include "app/common/async/future.h"
#include "app/common/common_print.h"
#include "app/widgets/polling/active_polling.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A loop whose polls wait on gates the test opens.
struct Loop {
    int started = 0;
    int shown = 0;  // polls that reached the point of showing their result
    // One gate per gated poll in start order, so gates[0] belongs to the oldest poll.
    std::vector<Completer<int>> gates;
    bool gated = false;
    bool throwing = false;
    std::unique_ptr<ActivePolling> polling;

    // The callback captures this, so a Loop has to stay at its address for as long as its poller
    // may run a poll.
    explicit Loop(std::chrono::milliseconds period = 20ms) {
        polling =
            std::make_unique<ActivePolling>(QStringLiteral("MemoryCardState"), period,
                                            [this](ActivePolling::IsCurrent isCurrent) -> QCoro::Task<> {
                                                ++started;
                                                if (gated) {
                                                    // The coroutine waits on its own Completer while the
                                                    // test completes the copy in the list, so both must
                                                    // refer to the same result.
                                                    Completer<int> gate;
                                                    gates.push_back(gate);
                                                    co_await gate.future();
                                                }
                                                if (throwing) throw std::runtime_error("core gone");
                                                // Asked after the wait, not before it: a poll may be
                                                // stopped, replaced or disposed of while it hangs on
                                                // its gate, and only then does the answer differ.
                                                if (isCurrent()) ++shown;
                                            });
        // Both conditions are met from the start, so the first frame is the one thing a fresh Loop
        // still lacks.
        polling->setApplicationState(Qt::ApplicationActive);
        polling->setShown(true);
    }
};

TEST(ActivePolling, WaitsForTheFirstFrameThenPollsAtOnceAndAfterEachPeriod) {
    Loop loop;
    EXPECT_EQ(loop.started, 0);
    loop.polling->firstFrameShown();
    EXPECT_EQ(loop.started, 1);
    EXPECT_TRUE(loop.polling->polling());
    EXPECT_TRUE(loop.polling->timerPending());
    // At least three rather than exactly three, since further periods may pass before the
    // condition is looked at again.
    ASSERT_TRUE(test::waitFor([&] { return loop.started >= 3; }));
    // An ungated poll runs from start to end without suspending, so the two counters agree
    // whenever the test can look.
    EXPECT_EQ(loop.shown, loop.started);
}

TEST(ActivePolling, BackgroundViewPollsOnlyAfterResumeAndThenAtOnce) {
    // With an hour between polls, each start counted here comes from a state change and not from
    // the timer.
    Loop loop(1h);
    for (Qt::ApplicationState away :
         {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
        loop.polling->setApplicationState(away);
        // The first frame is reported while the application is away. It must start nothing now,
        // yet it is remembered: the resume below polls without a second report.
        loop.polling->firstFrameShown();
        EXPECT_FALSE(loop.polling->polling()) << away;
        EXPECT_FALSE(loop.polling->timerPending()) << away;
    }
    const int before = loop.started;
    loop.polling->setApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(loop.started, before + 1);
    // Leaving again stops the loop and forgets the timer.
    loop.polling->setApplicationState(Qt::ApplicationInactive);
    EXPECT_FALSE(loop.polling->timerPending());
    EXPECT_FALSE(loop.polling->polling());
}

TEST(ActivePolling, CoveredOrHiddenViewStopsAndPollsAtOnceWhenShownAgain) {
    Loop loop(1h);
    loop.polling->firstFrameShown();
    EXPECT_EQ(loop.started, 1);
    loop.polling->setShown(false);
    EXPECT_FALSE(loop.polling->polling());
    EXPECT_FALSE(loop.polling->timerPending());
    loop.polling->setShown(true);
    EXPECT_EQ(loop.started, 2);
    EXPECT_TRUE(loop.polling->timerPending());
}

TEST(ActivePolling, ThrowingPollIsLoggedAndTheNextFollowsOnePeriodLater) {
    QStringList lines;
    commonPrint().attach([&](LogLevel level, const QString& line) {
        if (level == LogLevel::warning) lines << line;
    });
    Loop loop(30ms);
    loop.throwing = true;
    loop.polling->firstFrameShown();
    // No wait is needed: the ungated poll throws inside firstFrameShown, so its warning is already
    // logged.
    ASSERT_FALSE(lines.isEmpty());
    // Compares only the end, which leaves room for whatever the printer puts before the message.
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("MemoryCardState poll error: core gone")))
        << lines.front().toStdString();
    EXPECT_TRUE(loop.polling->timerPending());
    EXPECT_EQ(loop.started, 1);
    ASSERT_TRUE(test::waitFor([&] { return loop.started == 2; }));
    commonPrint().attach({});
}

TEST(ActivePolling, PollsNeverOverlapAndTheDelayStartsWhenAPollEnds) {
    // A delay no drain of the event loop outlasts, however busy the machine:
    // the delay itself must still be pending at the end.
    Loop loop(1h);
    loop.gated = true;
    loop.polling->firstFrameShown();
    // Stops the test here if no poll started, because gates[0] is indexed below.
    ASSERT_EQ(loop.gates.size(), 1u);
    // No timer while the poll is in flight, so no second poll however long it takes.
    EXPECT_FALSE(loop.polling->timerPending());
    test::drainPostedEvents();
    EXPECT_EQ(loop.started, 1);
    loop.gates[0].complete(0);
    test::drainPostedEvents();
    EXPECT_EQ(loop.shown, 1);
    EXPECT_TRUE(loop.polling->timerPending());
}

TEST(ActivePolling, DisposalDuringAPollDropsTheResultAndLeavesNoTimer) {
    Loop loop(10ms);
    loop.gated = true;
    loop.polling->firstFrameShown();
    ASSERT_EQ(loop.gates.size(), 1u);
    loop.polling->dispose();
    // The suspended poll still resumes and runs to its currency check after disposal. That check
    // must now fail, which keeps shown at 0.
    loop.gates[0].complete(0);
    test::drainPostedEvents();
    EXPECT_EQ(loop.shown, 0);
    EXPECT_FALSE(loop.polling->timerPending());
    EXPECT_FALSE(loop.polling->polling());
    // Never again after disposal.
    loop.polling->setApplicationState(Qt::ApplicationInactive);
    // Leaving and coming back is the sequence that starts a poll in a live poller, so an unchanged
    // count of 1 shows that disposal is final.
    loop.polling->setApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(loop.started, 1);
}

TEST(ActivePolling, DestructionDuringAPollIsSafe) {
    auto loop = std::make_unique<Loop>(10ms);
    loop->gated = true;
    loop->polling->firstFrameShown();
    // Keeps a handle on the gate so the poll can be completed after its poller is gone. Only the
    // poller is destroyed; the Loop stays, as its counter is read at the end.
    Completer<int> gate = loop->gates[0];
    loop->polling.reset();
    gate.complete(0);
    test::drainPostedEvents();
    EXPECT_EQ(loop->shown, 0);
}

TEST(ActivePolling, StopAndStartDuringAPollStartANewGeneration) {
    Loop loop(1h);
    loop.gated = true;
    loop.polling->firstFrameShown();
    const int first = loop.polling->generation();
    loop.polling->stopPolling();
    // Starts a second poll at once although the first still waits on its gate, hence the two gates
    // expected below.
    loop.polling->startPolling();
    EXPECT_GT(loop.polling->generation(), first);
    ASSERT_EQ(loop.gates.size(), 2u);
    // The older poll drops its result and schedules nothing.
    loop.gates[0].complete(0);
    test::drainPostedEvents();
    EXPECT_EQ(loop.shown, 0);
    EXPECT_FALSE(loop.polling->timerPending());
    // The newer poll is the current one, so it shows its result and its end arms the timer. Had
    // the older poll done either, shown would reach 2 or a timer would have been pending too
    // early.
    loop.gates[1].complete(0);
    test::drainPostedEvents();
    EXPECT_EQ(loop.shown, 1);
    EXPECT_TRUE(loop.polling->timerPending());
}

}  // namespace
}  // namespace brisel
