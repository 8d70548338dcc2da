#include "app/l10n/localization.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

// Registers the localization types before the QML tests run.
class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() { brisel::registerL10nQmlTypes(); }
};

QUICK_TEST_MAIN_WITH_SETUP(l10n, Setup)

#include "qml_test_main.moc"
