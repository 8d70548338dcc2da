#include "app/common/service_slot.h"
#include "app/l10n/localization.h"
#include "app/theme/view_setup.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// Installs the language switch before the QML tests run; the switch goes
// after the last test, before the application object.
class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() {
        localization_ = std::make_unique<brisel::Installed<brisel::Localization>>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { brisel::prepareViewEngine(*engine); }
    void cleanupTestCase() { localization_.reset(); }

  private:
    std::unique_ptr<brisel::Installed<brisel::Localization>> localization_;
};

QUICK_TEST_MAIN_WITH_SETUP(l10n, Setup)

#include "qml_test_main.moc"
