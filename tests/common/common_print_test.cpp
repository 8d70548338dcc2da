/*
 * Checks where CommonPrint delivers a line: the process log receives it with an "[APP] " prefix,
 * and an attached sink receives the same text and level as well. The fixture gives each test a new
 * LogCapture and a new CommonPrint, so line counts start from nothing. Sinks in the tests record
 * into local vectors, which the assertions then compare with the console. The last test logs from
 * a second thread and has to wait for the line to arrive on the main thread.
 */
#include "app/common/common_print.h"

#include "tests/common/qt_print.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace brisel {
namespace {

using Source = test::LogCapture::Source;

class CommonPrintTest : public ::testing::Test {
  protected:
    // The sinks capture locals of the test body by reference, and those are gone when this runs.
    // Detaching here also covers a test that a failed ASSERT ended early.
    void TearDown() override { print.attach({}); }
    // What reaches the console.
    test::LogCapture console{Source::process};
    CommonPrint print;
};

struct Entry {
    LogLevel level;
    QString payload;
};

TEST_F(CommonPrintTest, BeforeAttachOnlyTheConsole) {
    print.log("x");
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "[APP] x");
    EXPECT_EQ(lines[0].first, LogLevel::info);
}

TEST_F(CommonPrintTest, AnEmptySinkDetachesAgain) {
    std::vector<Entry> entries;
    print.attach([&](LogLevel level, const QString& line) { entries.push_back({level, line}); });
    print.log("x");
    print.attach({});
    print.log("y");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].payload, "[APP] x");
    EXPECT_EQ(console.lines().size(), 2u);
}

TEST_F(CommonPrintTest, AfterAttachAlsoTheInAppList) {
    std::vector<Entry> entries;
    print.attach([&](LogLevel level, const QString& line) { entries.push_back({level, line}); });
    print.log("x");
    print.log("careful", LogLevel::warning);
    print.log("quiet", LogLevel::silent);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].payload, "[APP] x");
    EXPECT_EQ(entries[1].level, LogLevel::warning);
    EXPECT_EQ(entries[2].level, LogLevel::silent);
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].first, LogLevel::warning);
    EXPECT_EQ(lines[2].second, "[APP] quiet");  // silent still reaches the console
}

TEST_F(CommonPrintTest, LinesFromWorkersReachTheSinkOnTheMainThread) {
    std::vector<QThread*> sinkThreads;
    print.attach([&](LogLevel, const QString&) { sinkThreads.push_back(QThread::currentThread()); });
    QThread* worker = QThread::create([this] { print.log("from worker", LogLevel::debug); });
    worker->start();
    // Blocks without running this thread's event loop, so the line may still be undelivered when
    // it returns; that is why waitFor follows. The delete must come after it, since destroying a
    // running QThread aborts the program.
    worker->wait();
    delete worker;
    ASSERT_TRUE(test::waitFor([&] { return !sinkThreads.empty(); }));
    EXPECT_EQ(sinkThreads[0], QThread::currentThread());
}

}  // namespace
}  // namespace brisel
