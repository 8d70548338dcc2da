// The account pages' rules as tables: the e-mail check, the delay label,
// the node line, and the code button's countdown under an injected clock.

#include "app/custom/pages/account_page_rules.h"
#include "app/custom/pages/code_countdown.h"
#include "tests/support/test_util.h"

#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace brisel {
namespace {

// Checks the account pages' rules without opening a page. Tables feed literal inputs to
// isValidEmail and delayLabel, and a fixture drives CodeCountdown through its public calls. The
// countdown reads its time from the fixture's `now`, so a test first moves that value and then
// lets the Qt event loop run until a tick has noticed. Expected texts are the interface strings
// themselves, so a change of wording has to be made here as well.
TEST(EmailCheck, AcceptsAndRefusesAsTheFormIntends) {
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"user@example.com", true},
        {"first.last@example.co", true},
        {"first-last@example.info", true},
        {"a_b-c.d@mail.example-host.org", true},
        {"user@sub.example.com", true},
        {"x@y.cn", true},
        {"UPPER@EXAMPLE.COM", true},
        {"user@example.c", false},       // last part shorter than two
        {"user@example.museum", false},  // last part longer than four
        {"user@localhost", false},       // no dot after the at sign
        {"user+tag@example.com", false},
        {"用户@example.com", false},
        {"usér@example.com", false},
        {"user@exämple.com", false},
        {"", false},
        {"@example.com", false},
        {"user@@example.com", false},
        {"user@example..com", false},
        {"user name@example.com", false},
        {" user@example.com", false},  // the pages trim first
    };
    for (const Case& c : cases) {
        // The table holds non-ASCII addresses, so the bytes are decoded as UTF-8. The address is
        // streamed to name the failing row.
        EXPECT_EQ(isValidEmail(QString::fromUtf8(c.address)), c.valid) << c.address;
    }
}

// A positive shown value is printed and -1 is a timeout, whatever was measured. With nothing
// shown, or 0 shown, the measured value counts only after a test: 1 to 32766 leaves the label
// empty, while none, 0, a negative value or 32767 and above reads as a timeout.
TEST(DelayLabel, FollowsTheRowsRulesInOrder) {
    using O = std::optional<std::int64_t>;
    const QColor teal(0xFF009688u);
    const QColor red(0xFFFF5722u);
    struct Case {
        O shown;
        bool testDone;
        O measured;
        const char* text;
        QColor color;
    };
    const Case cases[] = {
        {85, false, std::nullopt, "85ms", teal},
        {20, true, 32767, "20ms", teal},  // the shown value wins
        {-1, false, std::nullopt, "超时", red},
        {-1, true, 40, "超时", red},
        {std::nullopt, false, std::nullopt, "", QColor()},
        {std::nullopt, false, 32767, "", QColor()},  // nothing before a test
        {std::nullopt, true, 40, "", QColor()},
        {std::nullopt, true, 1, "", QColor()},
        {std::nullopt, true, 32766, "", QColor()},
        {std::nullopt, true, std::nullopt, "超时", red},
        {std::nullopt, true, 0, "超时", red},
        {std::nullopt, true, -1, "超时", red},
        {std::nullopt, true, 32767, "超时", red},
        {std::nullopt, true, 50000, "超时", red},
        {0, true, 40, "", QColor()},  // shown 0: the measured value decides
        {0, true, std::nullopt, "超时", red},
        {-2, false, std::nullopt, "", QColor()},
    };
    for (const Case& c : cases) {
        const DelayLabel label = delayLabel(c.shown, c.testDone, c.measured);
        // -99 stands for "nothing shown" in the failure text. No row uses it, so it can't be
        // mistaken for a real 0, -1 or -2.
        EXPECT_EQ(label.text, QString::fromUtf8(c.text)) << c.shown.value_or(-99) << " " << c.testDone;
        // An empty label has no visible colour, so the QColor() in those rows is only a filler and
        // is not compared.
        if (!label.text.isEmpty()) {
            EXPECT_EQ(label.color, c.color) << c.text;
        }
    }
}

TEST(NodeLine, NamesTheNodeAndTheAutomaticMode) {
    EXPECT_EQ(nodeLineText(QStringLiteral("香港 01"), true), QStringLiteral("自动选择：香港 01"));
    EXPECT_EQ(nodeLineText(QStringLiteral("香港 01"), false), QStringLiteral("香港 01"));
    // Having no node outranks the mode: even with automatic mode on, the text carries no prefix. A
    // null string counts as no node, just like an empty optional.
    EXPECT_EQ(nodeLineText(std::nullopt, true), QStringLiteral("未选中节点"));
    EXPECT_EQ(nodeLineText(QString(), false), QStringLiteral("未选中节点"));
}

class CountdownTest : public ::testing::Test {
  protected:
    // The clock has to be in place before start(), which fixes the deadline from it. The fake
    // clock does not move Qt's real timers, so ticks are capped at 2 ms of real time and one comes
    // soon after each advance().
    void SetUp() override {
        countdown = std::make_unique<CodeCountdown>();
        countdown->setClock([this] { return now; });
        countdown->setMaxTick(std::chrono::milliseconds(2));
    }
    // Moves only the number. The countdown notices at its next tick or setShown() call, so the
    // event loop must run in between.
    void advance(std::chrono::milliseconds by) { now += by; }

    // Declared before the countdown, so it outlives the object whose clock reads it.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::unique_ptr<CodeCountdown> countdown;
};

TEST_F(CountdownTest, CountsDownOncePerSecondAndEndsAtSixty) {
    EXPECT_EQ(countdown->label(), QStringLiteral("获取验证码"));
    EXPECT_FALSE(countdown->running());
    countdown->start();
    EXPECT_EQ(countdown->label(), QStringLiteral("60s"));
    EXPECT_TRUE(countdown->ticking());
    // 59.001 seconds are left here and the label still says 60, so remaining time is rounded up.
    // One more millisecond makes it exactly 59.
    advance(std::chrono::milliseconds(999));
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(countdown->remaining(), 60);
    advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitFor([&] { return countdown->remaining() == 59; }));
    advance(std::chrono::seconds(58));
    ASSERT_TRUE(test::waitFor([&] { return countdown->remaining() == 1; }));
    EXPECT_EQ(countdown->label(), QStringLiteral("1s"));
    // 1 + 58 + 1 seconds have now passed, so the countdown reaches its end and the label returns
    // to its idle text.
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitFor([&] { return !countdown->running(); }));
    EXPECT_EQ(countdown->label(), QStringLiteral("获取验证码"));
    EXPECT_FALSE(countdown->ticking());
}

TEST_F(CountdownTest, ACoveredPageStopsTickingAndStillEndsOnTime) {
    countdown->start();
    advance(std::chrono::seconds(10));
    ASSERT_TRUE(test::waitFor([&] { return countdown->remaining() == 50; }));
    countdown->setShown(false);
    EXPECT_FALSE(countdown->ticking());
    // 40 of the 60 seconds are gone after this, yet the count stays at 50 until the page is shown
    // again, when it jumps to 20.
    advance(std::chrono::seconds(30));
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(countdown->remaining(), 50);  // no ticks while covered
    countdown->setShown(true);
    EXPECT_EQ(countdown->remaining(), 20);  // recomputed from the deadline
    countdown->setShown(false);
    // 65 seconds in all, past the deadline: showing the page ends the countdown at once, with no
    // turn of the event loop.
    advance(std::chrono::seconds(25));
    countdown->setShown(true);
    EXPECT_FALSE(countdown->running());
    EXPECT_FALSE(countdown->ticking());
}

TEST_F(CountdownTest, AStartDuringTheCountdownBeginsAgainAndClosingLeavesNoTimer) {
    countdown->start();
    advance(std::chrono::seconds(20));
    ASSERT_TRUE(test::waitFor([&] { return countdown->remaining() == 40; }));
    // A second start sets a new deadline from the current time instead of continuing from 40.
    countdown->start();
    EXPECT_EQ(countdown->remaining(), 60);
    // The countdown goes with its page: its one timer goes with it.
    QPointer<QObject> timer = countdown->findChild<QTimer*>();
    // Deleting the countdown deletes its child timer in the same call, and the QPointer turns null
    // by itself.
    countdown.reset();
    EXPECT_TRUE(timer.isNull());
}

}  // namespace
}  // namespace brisel
