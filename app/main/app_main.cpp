#include "app/main/app_main.h"

#include "app/common/app_path.h"
#include "app/common/private_files.h"
#include "app/common/service_slot.h"
#include "app/desktop/image_cache.h"
#include "app/l10n/localization.h"
#include "app/net/endpoints.h"
#include "app/services/app_services.h"
#include "app/state/state_qml.h"
#include "app/theme/view_setup.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

namespace {

// Interface style is fixed: Material, always light.
void applyStyle() {
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Light");
    QQuickStyle::setStyle(QStringLiteral("Material"));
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

    brisel::registerStateQmlTypes();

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
    return QApplication::exec();
}
