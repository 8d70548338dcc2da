#include "app/main/app_main.h"

#include "app/common/allocator.h"
#include "app/common/app_path.h"
#include "app/common/common_print.h"
#include "app/common/private_files.h"
#include "app/common/service_slot.h"
#include "app/common/traced_error.h"
#include "app/custom/client/client_account.h"
#include "app/desktop/image_cache.h"
#include "app/desktop/link_manager.h"
#include "app/desktop/single_instance.h"
#include "app/l10n/localization.h"
#include "app/managers/client_shell.h"
#include "app/net/endpoints.h"
#include "app/pages/error/init_error_screen.h"
#include "app/services/app_services.h"
#include "app/state/state_qml.h"
#include "app/theme/view_setup.h"

#include <QApplication>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// Interface style is fixed: Material, always light.
void applyStyle() {
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Light");
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

// The system's major version handed to the core (the kernel's here).
std::int64_t systemMajorVersion() {
    return QSysInfo::kernelVersion().section(QLatin1Char('.'), 0, 0).toLongLong();
}

// Runs the global state's first start-up stage to its end on the event loop.
struct InitOutcome {
    bool done = false;
    std::exception_ptr error;
};

QCoro::Task<void> runInit(brisel::GlobalState* state, std::int64_t version, InitOutcome* outcome,
                          QEventLoop* loop) {
    try {
        auto init = state->init(version);
        co_await init;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

// Runs what is still posted, a few rounds at most (a resumed coroutine may
// post its own caller's resumption).
void finishPostedWork() {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}

// The windows' scenes go while the windows still exist (see
// `brisel::releaseViewScene`).
void releaseViewScenes(QQmlApplicationEngine& engine) {
    for (QObject* root : engine.rootObjects()) {
        if (auto* window = qobject_cast<QQuickWindow*>(root)) {
            brisel::releaseViewScene(*window);
        }
    }
}

}  // namespace

extern "C" int brisel_app_main(int argc, char** argv) {
    // Before any thread: large profiles are read again and again.
    brisel::keepLargeBlocksForReuse();
    // Before anything is written: the client's files are this user's alone.
    brisel::keepNewFilesPrivate();
    applyStyle();
    brisel::prepareViewProcess();
    // What a web view needs before the application object exists: views
    // share one OpenGL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Step 1, outside the error guard: the application object. A widgets
    // application: the tray's menu is a widget.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BriselVPN"));
    QApplication::setOrganizationName(QStringLiteral("Brisel"));

    // Outside addresses: a malformed --endpoints file stops the start.
    brisel::AppServicesSetup setup;
    try {
        setup.endpoints = brisel::Endpoints::forStart(QCoreApplication::arguments());
    } catch (const brisel::EndpointsError& error) {
        qCritical("[APP] %s", error.what());
        return 1;
    }

    // Made inside the guard, they live until the event loop ends; the views
    // go first, then the services, then the application object.
    std::optional<brisel::AppServices> services;
    // Serves later starts from the moment the lock is held, and turns them
    // away while the error screen shows.
    std::optional<brisel::LinkHandOver> handOver;
    std::optional<brisel::Installed<brisel::ImageCache>> imageCache;
    std::optional<brisel::ClientShell> shell;
    std::optional<QQmlApplicationEngine> engine;
    std::optional<QQmlApplicationEngine> errorEngine;

    std::exception_ptr failure;
    try {
        services.emplace(std::move(setup));

        // The home folder (narrowed also when an earlier version made it
        // wider) and the private temporary folder.
        try {
            brisel::preparePrivateHome(brisel::appPath().homeDirPath());
            brisel::preparePrivateTempDir();
        } catch (const std::exception& error) {
            qWarning("[APP] %s", error.what());
        }

        // One client per home. From here on a later start hands its links
        // over at once, whatever this start is busy with; they wait until
        // the root listens.
        brisel::GlobalState& state = services->globalState();
        state.acquireInstanceLock();
        const brisel::InstanceSocketPath socket = brisel::instanceSocketPath(brisel::appPath().homeDirPath());
        if (socket.error.isEmpty()) {
            handOver.emplace();
            if (const QString problem = handOver->listen(socket.path); !problem.isEmpty()) {
                brisel::commonPrint().log(QStringLiteral("link hand-over unavailable: ") + problem,
                                          brisel::LogLevel::warning);
            }
        } else {
            brisel::commonPrint().log(QStringLiteral("link hand-over unavailable: ") + socket.error,
                                      brisel::LogLevel::warning);
        }

        // The pipe bridge is loaded once and stays loaded until exit.
        services->ipcBridge().init();
        const std::int64_t version = systemMajorVersion();

        // The first stage of start-up, before the views: the settings, the
        // state container, the language.
        {
            QEventLoop loop;
            InitOutcome outcome;
            auto init = runInit(&state, version, &outcome, &loop);
            if (!outcome.done) {
                loop.exec();
            }
            if (outcome.error) {
                std::rethrow_exception(outcome.error);
            }
        }
        // The process-wide HTTP overrides (the application's proxy factory)
        // are in place since the services were made.

        brisel::registerStateQmlTypes();
        brisel::registerStoreQmlType(&services->store());
        brisel::ClientShell::Services shellServices;
        shellServices.state = &state;
        shellServices.channels = &brisel::pluginChannels();
        shellServices.core = &services->coreController();
        shellServices.events = &brisel::coreEventManager();
        shellServices.startLinks = brisel::linksFromArguments(QCoreApplication::arguments());
        shellServices.handOver = handOver ? &*handOver : nullptr;
        shellServices.account = &services->account();
        shellServices.reLoginDialog = &services->reLoginDialog();
        shell.emplace(std::move(shellServices));
        brisel::registerShellQmlType(&*shell);
        brisel::registerAccountQmlType(shell->accountFlows());

        // The icons of the views, cached under the home folder.
        brisel::ImageCache::Options iconCache;
        iconCache.dir = brisel::appPath().homeDirPath() + QStringLiteral("/cache/images");
        imageCache.emplace(iconCache);

        // Han characters take the forms of the interface language: the
        // application font follows each language change.
        brisel::Localization& localization = brisel::Localization::instance();
        brisel::installViewFonts(localization.localeName());
        QObject::connect(&localization, &brisel::Localization::changed, &localization,
                         [&localization] { brisel::useViewFontsOf(localization.localeName()); });
        engine.emplace();
        brisel::prepareViewEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Brisel/Application/Main.qml")));
        auto* window = engine->rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
        if (window == nullptr) {
            throw brisel::TracedError("the application root could not be created");
        }
        // The window stays hidden until start-up shows it; the root's
        // start-up runs once the views are in place.
        shell->attachWindow(window);
        QTimer::singleShot(0, &*shell, [&shell] { shell->startAfterFirstFrame(); });
    } catch (const brisel::AnotherInstanceError& error) {
        // The running client takes over, with this start's links; when it
        // cannot, the user is told and the start fails.
        qInfo("[APP] %s", error.what());
        const QStringList links = brisel::linksFromArguments(QCoreApplication::arguments());
        const brisel::InstanceSocketPath socket = brisel::instanceSocketPath(brisel::appPath().homeDirPath());
        const brisel::HandOverResult result = socket.error.isEmpty()
                                                  ? brisel::handOverToRunningInstance(socket.path, links)
                                                  : brisel::HandOverResult{false, socket.error};
        if (result.delivered) {
            return 0;
        }
        const QString lost = links.isEmpty() ? QStringLiteral("its window was not shown")
                             : links.size() == 1
                                 ? QStringLiteral("the link was not opened")
                                 : QStringLiteral("%1 links were not opened").arg(links.size());
        std::fprintf(stderr, "BriselVPN is already running, but handing over to it failed: %s (%s).\n",
                     qPrintable(result.error), qPrintable(lost));
        std::fflush(stderr);
        return 1;
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        const brisel::ErrorReport report = brisel::reportOf(failure);
        qCritical("[APP] start-up failed: %s", report.error.c_str());
        // No root will ever listen: later starts hear so at once instead of
        // handing over links nobody opens.
        if (handOver) {
            const QStringList lost =
                handOver->refuse(QStringLiteral("the running BriselVPN could not start and shows its error"));
            if (!lost.isEmpty()) {
                qWarning("[APP] %d handed-over link(s) not opened: the start failed", int(lost.size()));
            }
        }
        // Nothing else runs: no core, no tray, no managers. What completed
        // stays (a loaded bridge stays loaded).
        engine.reset();
        shell.reset();
        // The start may have failed before the interface language was loaded.
        const brisel::Localization* loaded = brisel::ServiceSlot<brisel::Localization>::get();
        brisel::installViewFonts(loaded != nullptr ? loaded->localeName() : QString());
        errorEngine.emplace();
        if (brisel::showInitErrorScreen(*errorEngine, report) == nullptr) {
            return 1;
        }
        qInfo("[APP] the initialisation error screen is shown");
    }
    const int status = QApplication::exec();
    // The orderly exit ends the loop from inside its last step; whoever
    // awaited the exit is resumed by events posted after that. They run
    // here, while everything they reach still exists, so no coroutine stays
    // suspended (and its frame unfreed) into the teardown.
    finishPostedWork();
    if (engine) {
        releaseViewScenes(*engine);
    }
    return status;
}
