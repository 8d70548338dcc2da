// The client's exit in a process of its own, so the tests can watch the
// process end.
//   exit_probe <home> <scenario> [--window] [--core] [--watchdog-ms N]
// Scenarios: "exit" (one exit), "twice" (two exits at once), "hang-core"
// (the core's close never completes), "failing-cleanup" (the system proxy's
// stop fails), "close" (the window's close with minimizeOnExit off),
// "exit-pending" (one exit while a changed setting waits on its delayed
// save), "clear" (wiping all data, with a delayed save waiting).
// Prints one line per step: "core-pid <n>", "cleanup", "window-closed",
// "core-close-started", "core-closed", "shared", "end <ms since the exit
// began>", "log <line>" for each line of the client's log, and
// "loop-returned" once the event loop has returned.

#include "app/common/common_print.h"
#include "app/common/debounce.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/desktop/window_setup.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/actions/system_exit/process_end.h"
#include "app/services/app_services.h"
#include "tests/core_standin/loopback_servers.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <stdexcept>

namespace {

using namespace brisel;
using namespace std::chrono_literals;

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The processes whose parent is this one and whose name is `name`.
QList<qint64> childrenNamed(const QString& name) {
    QList<qint64> found;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(stat.readAll());
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) {
            continue;
        }
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        if (text.mid(open + 1, close - open - 1) == name.left(15) && rest.size() > 1 && rest[1] == self) {
            found.push_back(entry.toLongLong());
        }
    }
    return found;
}

// Never completed: the hanging core close waits on it. Reachable to the end,
// so what waits on it is no leak.
Completer<Unit>* neverDone = nullptr;

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: exit_probe <home> <scenario> [--window] [--core] [--watchdog-ms N]\n");
        return 2;
    }
    const QString home = arguments[1];
    const QString scenario = arguments[2];
    const bool withWindow = arguments.contains(QStringLiteral("--window"));
    const bool withCore = arguments.contains(QStringLiteral("--core"));
    std::chrono::milliseconds watchdog = SystemExitCoordinator::kWatchdogTimeout;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--watchdog-ms")); at > 0) {
        watchdog = std::chrono::milliseconds(arguments.value(at + 1).toLongLong());
    }

    AppServicesSetup setup;
    setup.locations = AppPath::Locations{home, QDir::tempPath(), std::nullopt, brisel::test::programPath("")};
    setup.keyFile = (home + QStringLiteral("/keys/user.key")).toStdString();
    setup.helper.port = brisel::test::unusedPort();
    auto services = std::make_unique<AppServices>(std::move(setup));
    neverDone = new Completer<Unit>();
    commonPrint().attach([](LogLevel, const QString& line) { say(QStringLiteral("log ") + line.mid(6)); });

    std::unique_ptr<QWindow> window;
    std::unique_ptr<WindowController> controller;
    if (withWindow) {
        window = std::make_unique<QWindow>();
        controller = std::make_unique<WindowController>(window.get(), nullptr);
        controller->show();
    }

    QElapsedTimer sinceExit;
    Config config;
    config.appSettingProps.minimizeOnExit = false;
    Preferences preferences(home + QStringLiteral("/shared_preferences.json"));

    SystemActionContext context;
    context.window = controller.get();
    context.watchdogTimeout = watchdog;
    context.preferences = &preferences;
    context.settings.read = [&] { return config; };
    context.settings.write = [&](const Config& next) { config = next; };
    context.stopSystemProxy = [&]() -> QCoro::Task<void> {
        say(QStringLiteral("cleanup"));
        if (scenario == QLatin1String("failing-cleanup")) {
            throw std::runtime_error("the proxy plugin is gone");
        }
        co_return;
    };
    context.closeCore = [&]() -> QCoro::Task<void> {
        say(QStringLiteral("core-close-started"));
        if (scenario == QLatin1String("hang-core")) {
            co_await neverDone->future();
        }
        if (withCore) {
            auto closing = coreController().close();
            co_await closing;
        }
        say(QStringLiteral("core-closed"));
    };
    context.endProcess = [&] {
        say(QStringLiteral("end %1").arg(sinceExit.elapsed()));
        endProcess(0);
    };
    // The settings' delayed save, with a delay no run reaches.
    Debouncer delayedSaves(1h);
    std::unique_ptr<StoreAction> store;
    context.savePendingSettings = [&] {
        if (store) {
            store->savePendingPreferences();
        }
    };
    SystemAction action(std::move(context));
    if (controller) {
        QObject::connect(window.get(), &QWindow::visibleChanged, [&](bool visible) {
            if (!visible) {
                say(QStringLiteral("window-closed"));
            }
        });
    }

    const auto makeStore = [&] {
        StoreActionContext storeContext;
        storeContext.settings.read = [&] { return config; };
        storeContext.profileIds = [] { return std::vector<std::int64_t>{7}; };
        storeContext.preferences = &preferences;
        storeContext.debouncer = &delayedSaves;
        storeContext.handleExit = [&]() -> QCoro::Task<void> {
            auto exiting = action.handleExit();
            co_await exiting;
        };
        store = std::make_unique<StoreAction>(std::move(storeContext));
        // A change whose save still waits.
        config.appSettingProps.testUrl = "http://127.0.0.1/changed-before-exit";
        store->savePreferencesDebounce();
    };
    auto begin = [&]() -> QCoro::Task<void> {
        if (withCore) {
            services->ipcBridge().init(brisel::test::programPath("") + QStringLiteral("/") +
                                       IpcBridge::libraryFileName());
            auto starting = coreController().start();
            co_await starting;
            for (const qint64 pid : childrenNamed(QStringLiteral("OmbrixCore"))) {
                say(QStringLiteral("core-pid %1").arg(pid));
            }
        }
        sinceExit.start();
        if (scenario == QLatin1String("clear")) {
            makeStore();
            auto clearing = store->handleClear();
            co_await clearing;
        } else if (scenario == QLatin1String("close")) {
            auto closing = action.handleClose();
            co_await closing;
        } else {
            if (scenario == QLatin1String("exit-pending")) {
                makeStore();
            }
            Future<Unit> first = action.handleExit();
            if (scenario == QLatin1String("twice")) {
                Future<Unit> second = action.handleExit();
                if (first.stateBase() == second.stateBase()) {
                    say(QStringLiteral("shared"));
                }
            }
        }
    };
    if (scenario == QLatin1String("clear")) {
        // A client with data everywhere.
        Profile profile;
        profile.id = 7;
        profile.label = "Seven";
        db::Database::instance().profilesDao().put(profile).waitForFinished();
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        };
        write(appPath().getProfilePath(7), "proxies: []\n");
        write(appPath().getProvidersRootPath() + QStringLiteral("/7/p.yaml"), "provider");
        write(appPath().getScriptPath(3), "const main = (c) => c;");
        write(appPath().configFilePath(), "mixed-port: 7890\n");
        write(appPath().backupFilePath(), "PK");
        preferences.saveConfig(config);
        preferences.setVersion(1);
        if (arguments.contains(QStringLiteral("--locked"))) {
            // A folder where config.yaml belongs cannot be deleted as a file.
            QFile::remove(appPath().configFilePath());
            write(appPath().configFilePath() + QStringLiteral("/kept"), "kept");
        }
    }
    QTimer::singleShot(0, &application, [&] { begin(); });
    const int code = application.exec();
    say(QStringLiteral("loop-returned"));
    // Lets the callers that waited on the exit finish before their objects go.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    store.reset();
    if (withCore) {
        // A close that hung left the core to the teardown: close it here.
        const Future<CoreLifecycleResult> closing = futureOf(coreController().close());
        while (!closing.isCompleted()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    controller.reset();
    window.reset();
    services.reset();
    return code;
}
