/*
 * Entry point of the `theme` Quick Test program; Qt calls the setup's slots by name, so a renamed
 * one is silently skipped.
 */
#include "app/theme/view_utils.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// Registers the theme types and makes the component folder importable.
class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() { brisel::registerThemeQmlTypes(); }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The trailing slash makes relative URLs resolve inside the folder.
        engine->rootContext()->setContextProperty(QStringLiteral("themeDir"),
                                                  QUrl::fromLocalFile(QStringLiteral(THEME_QML_DIR "/")));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(theme, Setup)

#include "qml_test_main.moc"
