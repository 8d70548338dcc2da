#include "app/main/app_main.h"

#include "app/common/app_path.h"
#include "app/common/private_files.h"
#include "app/common/service_slot.h"
#include "app/desktop/image_cache.h"
#include "app/desktop/tray.h"
#include "app/l10n/localization.h"
#include "app/net/endpoints.h"
#include "app/services/app_services.h"
#include "app/state/state_qml.h"
#include "app/theme/view_setup.h"

#include <QApplication>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSysInfo>
#include <QUrl>

#include <exception>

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

QCoro::Task<void> runInit(brisel::GlobalState* state, InitOutcome* outcome, QEventLoop* loop) {
    try {
        auto init = state->init(systemMajorVersion());
        co_await init;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

// What start-up reaches of the root window.
brisel::PlatformHooks windowHooks(QQuickWindow* window) {
    brisel::PlatformHooks hooks;
    hooks.showWindow = [window] {
        window->show();
        window->raise();
        window->requestActivate();
    };
    hooks.hideWindow = [window] { window->hide(); };
    hooks.minimizeWindow = [window] { window->showMinimized(); };
    hooks.trayAvailable = [] { return brisel::Tray::isAvailable(); };
    return hooks;
}

}  // namespace

extern "C" int brisel_app_main(int argc, char** argv) {
    applyStyle();
    // A widgets application: the tray's menu is a widget.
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

    // The process-wide services live inside the application object's
    // lifetime: made after it, gone before it (after the views).
    brisel::AppServices services(std::move(setup));

    // The private temporary folder.
    try {
        brisel::preparePrivateTempDir();
    } catch (const std::exception& error) {
        qWarning("[APP] %s", error.what());
    }

    // The pipe bridge is loaded once and stays loaded until exit; without it
    // the client still opens, and starting the core reports the failure.
    try {
        services.ipcBridge().init();
    } catch (const std::exception& error) {
        qWarning("[APP] IPC bridge unavailable: %s", error.what());
    }

    // The first stage of start-up, before the views: one client per home,
    // the settings, the state container, the language.
    brisel::GlobalState& state = services.globalState();
    {
        QEventLoop loop;
        InitOutcome outcome;
        auto init = runInit(&state, &outcome, &loop);
        if (!outcome.done) {
            loop.exec();
        }
        if (outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const brisel::AnotherInstanceError& error) {
                qInfo("[APP] %s", error.what());
                return 0;
            } catch (const std::exception& error) {
                qCritical("[APP] start-up failed: %s", error.what());
                return 1;
            }
        }
    }

    brisel::registerStateQmlTypes();
    brisel::registerStoreQmlType(&services.store());

    // The icons of the views, cached under the home folder.
    brisel::ImageCache::Options iconCache;
    iconCache.dir = brisel::appPath().homeDirPath() + QStringLiteral("/cache/images");
    brisel::Installed<brisel::ImageCache> imageCache(iconCache);

    brisel::installViewFonts();
    QQmlApplicationEngine engine;
    brisel::prepareViewEngine(engine);
    const QUrl root(QStringLiteral("qrc:/qt/qml/Brisel/Application/Main.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &application,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(root);
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    // The second stage runs once, after the first frame.
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst())) {
        state.setPlatformHooks(windowHooks(window));
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &state, [&state] { brisel::futureOf(state.attach()); },
            Qt::SingleShotConnection);
    }
    return QApplication::exec();
}
