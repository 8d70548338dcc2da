#pragma once

// A fresh home holding a seeded global state, for view tests and the
// screenshot renderer: its own file layout, preferences store, database and
// localization, the global state started over a seed folder
// (view_seed.h), and the views' Store. Everything goes in reverse
// order. A seed that cannot be loaded throws.
//
// A seed folder with a core.json ({"<core method>": its answer}) also gets a
// core controller whose core answers from that file: "closeConnection" and
// "closeConnections" take entries out of its "getConnections" answer, and a
// method it does not name fails as a core that is not there.
//
// `adjust` changes the global state's services before it starts (tests
// record the outside hand-offs: links, the release page, the end of the
// process); the home's file layout is installed by then.
//
// `programFolder` is the program folder the layout names (the pages'
// pictures under assets/, the browser plugin under data/qml/); by default
// the home itself, so nothing of the build's is read.

#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_handler.h"
#include "app/core/core_rpc_records.h"
#include "app/database/database.h"
#include "app/l10n/localization.h"
#include "app/prefs/preferences.h"
#include "app/store/global_state.h"
#include "app/store/store.h"
#include "tests/support/view_seed.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brisel::test {

class SeedCoreHandler final : public CoreHandlerInterface {
  public:
    explicit SeedCoreHandler(Json answers) : answers_(std::move(answers)) {}

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                  std::optional<std::chrono::milliseconds>,
                                                  CoreResultKind) override {
        return answer(method, std::move(arguments));
    }

  private:
    QCoro::Task<std::optional<Json>> answer(CoreMethod method, std::optional<Json> arguments) {
        if (method == CoreMethod::closeConnection || method == CoreMethod::closeConnections) {
            auto held = answers_.find("getConnections");
            if (held != answers_.end() && held->contains("connections")) {
                Json& list = (*held)["connections"];
                Json kept = Json::array();
                for (const auto& entry : list) {
                    const bool closed = method == CoreMethod::closeConnections ||
                                        (arguments && entry.value("id", std::string()) == *arguments);
                    if (!closed) kept.push_back(entry);
                }
                list = std::move(kept);
            }
            co_return Json(true);
        }
        const auto it = answers_.find(std::string(enumName(method)));
        if (it == answers_.end()) {
            throw CoreMethodException("transport_disconnected", "no core runs in a seeded home");
        }
        // A copy: the held answer serves every later call too.
        co_return Json(*it);
    }

    Json answers_;
};

class SeededHome {
  public:
    explicit SeededHome(const QString& seedFolder,
                        const std::function<void(GlobalState::Services&)>& adjust = {},
                        const QString& programFolder = QString()) {
        if (!home_.isValid()) throw std::runtime_error("no temporary home");
        const QString home = home_.path();
        common_.emplace(AppPath::Locations{home, home + "/tmp", home + "/downloads",
                                           programFolder.isEmpty() ? home : programFolder});
        preferences_.emplace(appPath().preferencesPath());
        database_.emplace(db::Database::Options{home.toStdString(), false});
        localization_.emplace();
        GlobalState::Services services;
        services.openUrl = [](const QUrl&) { return true; };
        // No core runs here: a profile's configuration is the seed's
        // config.json (the core's reply for every profile), else unreadable.
        services.container.setupState.getConfig = [seedFolder](std::int64_t) -> QCoro::Task<Json> {
            QFile file(seedFolder + QStringLiteral("/config.json"));
            if (!file.open(QIODevice::ReadOnly)) {
                throw std::runtime_error("no core runs in a seeded home");
            }
            co_return Json::parse(file.readAll().toStdString());
        };
        if (adjust) adjust(services);
        state_.emplace(std::move(services));
        QEventLoop loop;
        bool done = false;
        std::exception_ptr error;
        auto run = start(**state_, UiSeed::fromFolder(seedFolder), &done, &error, &loop);
        if (!done) loop.exec();
        if (error) {
            close();
            std::rethrow_exception(error);
        }
        store_ = std::make_unique<Store>(**state_);
        if (QFile answers(seedFolder + QStringLiteral("/core.json")); answers.open(QIODevice::ReadOnly)) {
            coreHandler_ = std::make_unique<SeedCoreHandler>(Json::parse(answers.readAll().toStdString()));
            core_.emplace(*coreHandler_, appPath());
        }
    }

    ~SeededHome() { close(); }

    SeededHome(const SeededHome&) = delete;
    SeededHome& operator=(const SeededHome&) = delete;

    GlobalState& state() { return **state_; }
    Store& store() { return *store_; }
    QString homePath() const { return home_.path(); }

  private:
    static QCoro::Task<void> start(GlobalState& state, UiSeed seed, bool* done, std::exception_ptr* error,
                                   QEventLoop* loop) {
        try {
            auto starting = initSeeded(state, std::move(seed));
            co_await starting;
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
        loop->quit();
    }

    void close() {
        core_.reset();
        coreHandler_.reset();
        if (database_) {
            // Writes still running end, and their waiters resume, first.
            const auto done = (*database_)->read<int>([](db::SqliteConnection&) { return 0; });
            while (!done.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (int round = 0; round < 8; ++round) QCoreApplication::processEvents();
        }
        store_.reset();
        state_.reset();
        localization_.reset();
        database_.reset();
        preferences_.reset();
        common_.reset();
    }

    QTemporaryDir home_;
    std::optional<CommonServices> common_;
    std::optional<Installed<Preferences>> preferences_;
    std::optional<Installed<db::Database>> database_;
    std::optional<Installed<Localization>> localization_;
    std::optional<Installed<GlobalState>> state_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<SeedCoreHandler> coreHandler_;
    std::optional<Installed<CoreController>> core_;
};

}  // namespace brisel::test
