/*
 * Builds the error window from a report in the given engine and brings it to the front.
 */
#include "app/pages/error/init_error_screen.h"

#include "app/theme/view_setup.h"

#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

namespace brisel {

QObject* showInitErrorScreen(QQmlApplicationEngine& engine, const ErrorReport& report) {
    prepareViewEngine(engine);
    // Has to precede load, which creates the root object with these values.
    engine.setInitialProperties(QVariantMap{
        {QStringLiteral("error"), QString::fromStdString(report.error)},
        {QStringLiteral("stackTrace"), QString::fromStdString(report.stackTrace)},
    });
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Brisel/Pages/Error/InitErrorScreen.qml")));
    // load returns no result; a failure shows as an empty root list.
    if (engine.rootObjects().isEmpty()) {
        return nullptr;
    }
    QObject* root = engine.rootObjects().constFirst();
    // A root that is not a window is still returned, only not shown.
    if (auto* window = qobject_cast<QQuickWindow*>(root)) {
        window->show();
        window->raise();
        window->requestActivate();
    }
    return root;
}

}  // namespace brisel
