#include "app/common/service_slot.h"
#include "app/l10n/localization.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// Installs the language switch and registers the localization types before
// the QML tests run; the switch goes after the last test, before the
// application object.
class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() {
        localization_ = std::make_unique<brisel::Installed<brisel::Localization>>();
        brisel::registerL10nQmlTypes();
    }
    void cleanupTestCase() { localization_.reset(); }

  private:
    std::unique_ptr<brisel::Installed<brisel::Localization>> localization_;
};

QUICK_TEST_MAIN_WITH_SETUP(l10n, Setup)

#include "qml_test_main.moc"
