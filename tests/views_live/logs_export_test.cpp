/*
 * Exports a filtered log list twice through one save callback, first accepted and then cancelled.
 * The callback reads the file it is handed, so the content check covers what was on disk at that
 * moment. The seeded home supplies the dialog queue, whose length shows whether a save was
 * announced.
 */
#include "app/common/app_path.h"
#include "app/views/logs/logs_models.h"
#include "tests/support/build_paths.h"
#include "tests/support/seeded_home.h"
#include "tests/support/task_await.h"
#include "tests/support/test_util.h"

#include <QFile>

#include <gtest/gtest.h>

namespace brisel {
namespace {

Log line(LogLevel level, const std::string& payload) {
    Log log;
    log.logLevel = level;
    log.payload = payload;
    log.dateTime = "2026-01-01 10:00:00";
    return log;
}

class LogsExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = std::make_unique<test::SeededHome>(brisel::test::sourcePath("/tests/fixtures/ui/default"));
    }
    void TearDown() override { home.reset(); }
    std::size_t pendingDialogs() { return home->state().dialogs().pending().size(); }

    std::unique_ptr<test::SeededHome> home;
};

TEST_F(LogsExportTest, EveryHeldLineIsWrittenAndOnlyASaveIsAnnounced) {
    std::optional<QByteArray> written;
    bool cancel = false;
    // Stands in for the save dialog. Returning the path means saved and an empty optional means
    // cancelled; both locals are captured by reference, so the second export can take the other
    // branch.
    Logs logs(QStringLiteral("logs"), BoundedBuffer<Log>::make(100),
              [&](QString, QString path) -> QCoro::Task<std::optional<QString>> {
                  QFile file(path);
                  if (file.open(QIODevice::ReadOnly)) written = file.readAll();
                  if (cancel) co_return std::nullopt;
                  co_return path;
              });
    logs.add(line(LogLevel::error, "first"));
    logs.add(line(LogLevel::info, "second"));
    logs.add(line(LogLevel::debug, "third"));
    LogsModel model(logs);
    model.addKeyword(QStringLiteral("error"));  // the filter does not narrow the file
    ASSERT_EQ(model.rowCount(), 1);

    // Compared as a difference, so dialogs already pending do not matter.
    const std::size_t before = pendingDialogs();
    EXPECT_TRUE(test::await(model.exportAll(logs)));
    ASSERT_TRUE(written.has_value());
    for (const char* payload : {"first", "second", "third"}) {
        EXPECT_TRUE(written->contains(payload)) << payload;
    }
    EXPECT_EQ(pendingDialogs(), before + 1);  // "Export Success"

    cancel = true;
    EXPECT_FALSE(test::await(model.exportAll(logs)));
    EXPECT_EQ(pendingDialogs(), before + 1);  // nothing more

    for (const auto& request : home->state().dialogs().pending()) home->state().dialogs().dismiss(request.id);
    // Dismissal may finish later, so it is waited for while home still exists; TearDown destroys
    // it next.
    EXPECT_TRUE(test::waitFor([&] { return pendingDialogs() == 0; }));
    test::drainPostedEvents();
}

}  // namespace
}  // namespace brisel
