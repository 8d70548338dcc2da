// The main of the Brisel.Widgets Qt Quick tests: a global state seeded from
// tests/fixtures/ui/default in a fresh home (with the shared tools and the
// language switch) and its Store, a data protection key of the run's own, the
// views' fonts, the Material style and
// the compiled-in QML modules, and the test types of "Brisel.Test"; then
// every tst_*.qml of -input.

#include "app/common/crypto/data_protection.h"
#include "app/common/service_slot.h"
#include "app/theme/view_setup.h"
#include "tests/support/build_paths.h"
#include "tests/support/seeded_home.h"
#include "tests/widgets/support/broker_probe.h"
#include "tests/widgets/support/state_probe.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() {
        // The settings' secrets (and a backup's) are sealed under a key of the run's own.
        protection_ = std::make_unique<brisel::Installed<brisel::DataProtection>>(
            keys_.filePath(QStringLiteral("user.key")).toStdString());
        home_ = std::make_unique<brisel::test::SeededHome>(
            brisel::test::sourcePath("/tests/fixtures/ui/default"));
        brisel::registerStoreQmlType(&home_->store());
        brisel::installViewFonts();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qmlRegisterType<brisel::test::BrokerProbe>("Brisel.Test", 1, 0, "BrokerProbe");
        qmlRegisterType<brisel::test::StateProbe>("Brisel.Test", 1, 0, "StateProbe");
    }
    void qmlEngineAvailable(QQmlEngine* engine) { brisel::prepareViewEngine(*engine); }
    // After the last test, before the application object goes.
    void cleanupTestCase() {
        home_.reset();
        protection_.reset();
    }

  private:
    QTemporaryDir keys_;
    std::unique_ptr<brisel::Installed<brisel::DataProtection>> protection_;
    std::unique_ptr<brisel::test::SeededHome> home_;
};

QUICK_TEST_MAIN_WITH_SETUP(brisel, Setup)

#include "qml_test_main.moc"
