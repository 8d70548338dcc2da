#pragma once

// What the overwrite editors' model tests share: two profiles in a real
// SQLite file below a temporary home, the database cells over it (closed and
// opened again for a restart), the parsed configuration cell, an editor
// scope, model testers, and dialogs answered from a script.

#include "app/database/profiles_dao.h"
#include "app/features/overwrite/editor_session.h"
#include "app/providers/derived_state.h"
#include "tests/common/task_util.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace brisel::overwrite::test {

using namespace ::brisel::test;

// The fixture's profiles: the edited one and another.
inline constexpr std::int64_t kProfile = 101;
inline constexpr std::int64_t kOtherProfile = 102;

// Answers the editors' questions from a script, recording each message.
struct ScriptedDialogs {
    std::deque<DialogAnswer> answers;
    std::vector<QString> asked;
    std::vector<QString> told;

    Ask ask() {
        return [this](QString message) -> QCoro::Task<DialogAnswer> {
            asked.push_back(message);
            DialogAnswer answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            co_return answer;
        };
    }
    Tell tell() {
        return [this](QString message) -> QCoro::Task<void> {
            told.push_back(message);
            co_return;
        };
    }
};

class OverwriteDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        config_ = std::make_shared<TandrelConfigCell>("tandrelConfig", TandrelConfigCell::Loader{});
        open();
        Profile a = Profile::normal("a");
        a.id = kProfile;
        Profile b = Profile::normal("b");
        b.id = kOtherProfile;
        finish(database_->profilesDao().setAll({a, b}));
    }
    void TearDown() override { close(); }

    // What a test's own cells and models hold over the database: made after
    // the cells are open, dropped before they close.
    virtual void openModels() {}
    virtual void closeModels() {}

    void open() {
        database_ = std::make_unique<db::Database>(db::Database::Options{home_.path().toStdString(), false});
        cells_ = std::make_unique<DatabaseCells>(*database_);
        openModels();
    }
    void close() {
        settle();
        testers_.clear();
        closeModels();
        cells_.reset();
        finish(database_->close());
        database_.reset();
    }
    // A restart: the same file, every cell afresh.
    void restart() {
        close();
        open();
    }
    // Waits for the writes queued so far and the notifications they posted.
    void settle() {
        finish(database_->read<int>([](db::SqliteConnection&) { return 0; }));
        drainPostedEvents();
    }
    void loadConfig(const char* text) { config_->setData(TandrelConfig::fromJson(Json::parse(text))); }

    template <class Model>
    void check(Model& model) {
        testers_.push_back(std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }

    QTemporaryDir home_;
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<DatabaseCells> cells_;
    std::shared_ptr<TandrelConfigCell> config_;
    EditorScope root_;
    ScriptedDialogs dialogs_;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

}  // namespace brisel::overwrite::test
