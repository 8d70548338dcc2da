#pragma once

// A fresh home for start-up tests: its own file layout, preferences store,
// database and localization, the global state over them, and a scripted
// dialog host. Everything goes in reverse order after the test.

#include "app/common/app_path.h"
#include "app/common/common_print.h"
#include "app/common/service_slot.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/l10n/localization.h"
#include "app/prefs/preferences.h"
#include "app/store/global_state.h"
#include "tests/common/task_util.h"
#include "tests/support/scripted_dialog_host.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace brisel::test {

class StartupFixture : public ::testing::Test {
  protected:
    void SetUp() override { openHome(); }

    void TearDown() override { closeHome(); }

    // A new home each time: the single-instance lock of a home stays taken
    // until the process ends.
    void openHome() {
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home_->isValid());
        const QString home = home_->path();
        path_.emplace(AppPath::Locations{home, home + "/tmp", std::nullopt, home});
        preferences_.emplace(appPath().preferencesPath());
        database_.emplace(db::Database::Options{home.toStdString(), false});
        localization_.emplace();
    }

    void closeHome() {
        // Writes the test left running end, and their waiters resume.
        if (database_) {
            test::finish((*database_)->read<int>([](db::SqliteConnection&) { return 0; }));
            drainPostedEvents();
        }
        host_.reset();
        state_.reset();
        if (database_) {
            test::finish((*database_)->close());
        }
        localization_.reset();
        database_.reset();
        preferences_.reset();
        path_.reset();
        home_.reset();
    }

    // The global state with its start-up steps recorded.
    GlobalState& makeState(PlatformHooks platform = {}) {
        GlobalState::Services services;
        services.openUrl = [](const QUrl&) { return true; };
        services.platform = std::move(platform);
        state_ = std::make_unique<GlobalState>(std::move(services));
        host_ = std::make_unique<ScriptedDialogHost>(state_->dialogs());
        StartupHooks hooks;
        hooks.updateTray = [this] { steps.push_back("updateTray"); };
        hooks.autoUpdateProfiles = [this] { steps.push_back("autoUpdateProfiles"); };
        hooks.autoCheckUpdate = [this] { steps.push_back("autoCheckUpdate"); };
        hooks.startCore = [this]() -> QCoro::Task<void> { return record("startCore"); };
        hooks.initStatus = [this]() -> QCoro::Task<void> { return record("initStatus"); };
        hooks.handleExit = [this]() -> QCoro::Task<void> { return record("handleExit"); };
        hooks.checkPermissions = [this] { steps.push_back("checkPermissions"); };
        state_->setStartupHooks(std::move(hooks));
        return *state_;
    }

    QCoro::Task<void> record(QString step) {
        steps.push_back(step);
        if (failing == step) {
            throw std::runtime_error("step failed at https://host.test/path?token=abc");
        }
        co_return;
    }

    void storeSettings(const Json& config, int version = 1) {
        Preferences store(appPath().preferencesPath());
        ASSERT_TRUE(store.saveConfigMap(config));
        store.setVersion(version);
        reopenPreferences();
    }

    // The process-wide store reads the file afresh.
    void reopenPreferences() {
        preferences_.reset();
        preferences_.emplace(appPath().preferencesPath());
    }

    QByteArray fileBytes(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> home_;
    std::optional<Installed<AppPath>> path_;
    std::optional<Installed<Preferences>> preferences_;
    std::optional<Installed<db::Database>> database_;
    std::optional<Installed<Localization>> localization_;
    std::unique_ptr<GlobalState> state_;
    std::unique_ptr<ScriptedDialogHost> host_;
    std::vector<QString> steps;
    QString failing;
};

}  // namespace brisel::test
