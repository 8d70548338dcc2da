/*
 * Checks the log and request list models against the bounded buffers they observe. Each test fills
 * a BufferCell, builds a model over it and reads the result back through the model's own
 * interface. Entries present at construction show at once, while later ones arrive after the
 * throttle period, so those tests wait for the updated signal before reading rows. Keyword and
 * query changes are read back without waiting. Where a ModelWatch is attached, the changes must
 * arrive without a model reset.
 */
#include "app/views/logs/logs_models.h"

#include "tests/support/test_util.h"
#include "tests/views_live/live_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace brisel {
namespace {

Log logLine(LogLevel level, const std::string& payload) {
    Log log;
    log.logLevel = level;
    log.payload = payload;
    log.dateTime = "2026-01-01 10:00:00";  // one time stamp for the whole burst
    return log;
}

// Reads through data() in row order, so the result reflects both the filter and the display order.
std::vector<std::string> payloads(const LogsModel& model) {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out.push_back(model.data(model.index(row), LogsModel::PayloadRole).toString().toStdString());
    }
    return out;
}

TEST(LogsModelTest, ABurstWithinOnePeriodIsOneUpdateWithEveryLine) {
    BufferCell<Log> cell(QStringLiteral("logs"), BoundedBuffer<Log>::make(500));
    LogsModel model(cell);
    model.setThrottle(std::chrono::milliseconds(50));
    test::ModelWatch watch(&model);
    QSignalSpy updates(&model, &LiveListModelBase::updated);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The loop does not return to the event loop, so no throttled update can run in between and
    // the model is still empty right after it.
    for (int i = 0; i < 100; ++i) cell.add(logLine(LogLevel::info, "line " + std::to_string(i)));
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(test::waitFor([&] { return updates.count() == 1; }));
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(inserted.count(), 1);
    // The same time stamp everywhere, yet every row has its own key.
    std::set<double> keys;
    // A set drops duplicates, so 100 entries remain only if no two rows share a serial.
    for (int row = 0; row < model.rowCount(); ++row) keys.insert(model.serialAt(row));
    EXPECT_EQ(keys.size(), 100u);
    EXPECT_EQ(payloads(model).front(), "line 0");  // oldest on top
    EXPECT_EQ(watch.resets(), 0);
}

TEST(LogsModelTest, LinesFallingOffTheFrontLeaveAsRowsAtTheTop) {
    BufferCell<Log> cell(QStringLiteral("logs"), BoundedBuffer<Log>::make(10));
    for (int i = 0; i < 8; ++i) cell.add(logLine(LogLevel::info, std::to_string(i)));
    LogsModel model(cell);
    model.setThrottle(std::chrono::milliseconds(10));
    test::ModelWatch watch(&model);
    EXPECT_EQ(model.rowCount(), 8);  // the current list at once
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy updates(&model, &LiveListModelBase::updated);
    // Five more lines make 13 for 10 places: 0, 1 and 2 fall off and 3 to 12 remain.
    for (int i = 8; i < 13; ++i) cell.add(logLine(LogLevel::info, std::to_string(i)));
    ASSERT_TRUE(test::waitFor([&] { return updates.count() == 1; }));
    EXPECT_EQ(payloads(model),
              (std::vector<std::string>{"3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    ASSERT_EQ(removed.count(), 1);
    // The rowsRemoved arguments are parent, first and last, so 0 and 2 here mean the three top
    // rows left as one block.
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 2);
    // Clearing is throttled like adding, hence the wait for a second update.
    cell.clear();
    ASSERT_TRUE(test::waitFor([&] { return updates.count() == 2; }));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(watch.resets(), 0);
}

// Each row names the colour-scheme role its payload is drawn in.
TEST(LogsModelTest, EachLevelHasItsColourRole) {
    BufferCell<Log> cell(QStringLiteral("logs"), BoundedBuffer<Log>::make(10));
    const std::pair<LogLevel, const char*> cases[] = {{LogLevel::debug, "onSurfaceVariant"},
                                                      {LogLevel::info, "onSurface"},
                                                      {LogLevel::warning, "tertiary"},
                                                      {LogLevel::error, "error"},
                                                      {LogLevel::silent, "outline"}};
    // The payload is the expected role name, and rows keep insertion order, so row n can be
    // compared with cases[n].
    for (const auto& [level, role] : cases) cell.add(logLine(level, role));
    LogsModel model(cell);
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.roleNames().value(LogsModel::LevelColorRole), "colorRole");
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(model.data(model.index(row), LogsModel::LevelColorRole).toString(),
                  QString::fromLatin1(cases[row].second));
    }
}

TEST(LogsModelTest, LevelChipsAndSearchNarrowTheList) {
    BufferCell<Log> cell(QStringLiteral("logs"), BoundedBuffer<Log>::make(100));
    cell.add(logLine(LogLevel::debug, "dns lookup"));
    cell.add(logLine(LogLevel::error, "Dial Failed"));
    cell.add(logLine(LogLevel::warning, "slow"));
    cell.add(logLine(LogLevel::error, "refused"));
    LogsModel model(cell);
    test::ModelWatch watch(&model);
    model.addKeyword(QStringLiteral("error"));
    // Adding a keyword twice must keep a single entry.
    model.addKeyword(QStringLiteral("error"));
    EXPECT_EQ(model.keywords(), QStringList{QStringLiteral("error")});
    EXPECT_EQ(payloads(model), (std::vector<std::string>{"Dial Failed", "refused"}));
    // Query and keyword both apply, and case is ignored: of the two error lines only "Dial Failed"
    // contains "dial".
    model.setQuery(QStringLiteral("dial"));
    EXPECT_EQ(payloads(model), (std::vector<std::string>{"Dial Failed"}));
    // The error keyword has to go first, or it would hide the warning line that the next query
    // looks for.
    model.removeKeyword(QStringLiteral("error"));
    model.setQuery(QStringLiteral("WARN"));  // the level's name counts
    EXPECT_EQ(payloads(model), (std::vector<std::string>{"slow"}));
    model.setQuery({});
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(watch.resets(), 0);
}

TEST(LogsModelTest, FollowingTheEndTogglesAndStops) {
    BufferCell<Log> cell(QStringLiteral("logs"), BoundedBuffer<Log>::make(10));
    LogsModel model(cell);
    EXPECT_TRUE(model.autoScrollToEnd());
    model.setAutoScrollToEnd(false);
    EXPECT_FALSE(model.autoScrollToEnd());
    model.toggleAutoScroll();
    EXPECT_TRUE(model.autoScrollToEnd());
}

TEST(RequestsModelTest, NewestOnTopAndDropsLeaveAtTheBottom) {
    BufferCell<TrackerInfo> cell(QStringLiteral("requests"), BoundedBuffer<TrackerInfo>::make(5));
    for (int i = 0; i < 3; ++i) cell.add(test::connection("r" + std::to_string(i)));
    RequestsModel model(cell);
    model.setThrottle(std::chrono::milliseconds(10));
    test::ModelWatch watch(&model);
    auto ids = [&] {
        std::vector<std::string> out;
        for (int row = 0; row < model.rowCount(); ++row) {
            out.push_back(model.data(model.index(row), RequestsModel::IdRole).toString().toStdString());
        }
        return out;
    };
    // The buffer holds r0 to r2 oldest first; the model shows them reversed.
    EXPECT_EQ(ids(), (std::vector<std::string>{"r2", "r1", "r0"}));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy updates(&model, &LiveListModelBase::updated);
    // Seven requests for five places: r0 and r1 are dropped, and being the oldest they leave from
    // the bottom.
    for (int i = 3; i < 7; ++i) cell.add(test::connection("r" + std::to_string(i)));
    ASSERT_TRUE(test::waitFor([&] { return updates.count() == 1; }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"r6", "r5", "r4", "r3", "r2"}));
    // The four new requests must arrive as one block starting at row 0, not as four separate
    // inserts.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    // The helper's default chain is DIRECT, so this keyword matches all five rows and hides none.
    model.addKeyword(QStringLiteral("DIRECT"));
    EXPECT_EQ(model.rowCount(), 5);
    model.setQuery(QStringLiteral("nothing-like-this"));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(watch.resets(), 0);
}

}  // namespace
}  // namespace brisel
