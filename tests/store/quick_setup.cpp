// The setup of the views bound to the Store: a fresh home, start-up's first
// stage, the Store singleton registered, and a fixture object through which
// a test changes the state in C++.

#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "app/database/database.h"
#include "app/l10n/localization.h"
#include "app/prefs/preferences.h"
#include "app/store/global_state.h"
#include "app/store/store.h"
#include "tests/support/quick_test_setup.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

using namespace brisel;

// Calling the coroutine runs it at once, so init may finish before the constructor reaches its
// event loop. A quit() on a loop that isn't running has no effect, which is why `done` is set
// first and the constructor skips exec() when it is already true; otherwise exec() would wait for
// a quit that had come and gone. Both pointers refer to locals of the constructor.
QCoro::Task<void> runInit(GlobalState* state, bool* done, QEventLoop* loop) {
    auto init = state->init(10);
    co_await init;
    *done = true;
    loop->quit();
}

// Changes made in C++ while a test watches the views.
class Fixture : public QObject {
    Q_OBJECT
  public:
    explicit Fixture(GlobalState& state) : state_(state) {}

    Q_INVOKABLE void putProfile(const QString& label) {
        Profile profile = Profile::normal(label.toStdString());
        state_.container().profiles().put(profile);
    }
    Q_INVOKABLE void setMixedPort(int port) {
        // The callback starts from a copy of the current options, so a test changes the port alone
        // and the other options carry over.
        state_.container().settings().patchTandrelConfig.update([port](const PatchTandrelConfig& options) {
            PatchTandrelConfig next = options;
            next.mixedPort = port;
            return next;
        });
    }
    Q_INVOKABLE void renameFirstProfile(const QString& label) {
        const auto& profiles = state_.container().profiles().value();
        // front() on an empty list is undefined, so without a profile the call does nothing.
        if (profiles.empty()) {
            return;
        }
        state_.container().profiles().updateProfile(profiles.front().id, [&](const Profile& p) {
            return p.copyWith({.label = label.toStdString()});
        });
    }

  private:
    // Not owned: the fixture has to go before the global state, as the destructor of StoreSetup
    // sees to.
    GlobalState& state_;
};

}  // namespace

namespace {

class StoreSetup : public brisel::test::QuickTestSetup {
  public:
    StoreSetup() {
        const QString home = home_.path();
        // Comes before the other services: the next line already asks appPath() for the
        // preferences path.
        common_.emplace(AppPath::Locations{home, home + "/tmp", std::nullopt, home});
        preferences_.emplace(appPath().preferencesPath());
        database_.emplace(db::Database::Options{home.toStdString(), false});
        localization_.emplace();
        state_.emplace();
        QEventLoop loop;
        bool done = false;
        auto init = runInit(&**state_, &done, &loop);
        if (!done) {
            loop.exec();
        }
        store_ = std::make_unique<Store>(**state_);
        fixture_ = std::make_unique<Fixture>(**state_);
        registerStoreQmlType(store_.get());
    }
    ~StoreSetup() override {
        // The writes the test started finish, and their waiters resume,
        // before anything goes.
        const auto done = (*database_)->read<int>([](db::SqliteConnection&) { return 0; });
        // Events are pumped while waiting, up to 10 ms a pass, so work that needs this thread's
        // event loop can go on.
        while (!done.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // A resumed waiter may post further events, so a single pass could leave some behind;
        // eight rounds let short chains run out.
        for (int round = 0; round < 8; ++round) {
            QCoreApplication::processEvents();
        }
        // The reverse of the construction order: the fixture and the store were both built over
        // the global state and go before it.
        fixture_.reset();
        store_.reset();
        state_.reset();
        database_.reset();
        localization_.reset();
        preferences_.reset();
        common_.reset();
    }
    void qmlEngineAvailable(QQmlEngine& engine) override {
        // The context doesn't take ownership of the object; QML reaches it by the name `fixture`.
        engine.rootContext()->setContextProperty(QStringLiteral("fixture"), fixture_.get());
    }

  private:
    // Declared first and so destroyed last: the folder is removed only after the services using it
    // are gone.
    QTemporaryDir home_;
    std::optional<CommonServices> common_;
    std::optional<Installed<Preferences>> preferences_;
    std::optional<Installed<db::Database>> database_;
    std::optional<Installed<Localization>> localization_;
    std::optional<Installed<GlobalState>> state_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Fixture> fixture_;
};

BRISEL_QUICK_TEST_SETUP(StoreSetup, "store");

}  // namespace

#include "quick_setup.moc"
