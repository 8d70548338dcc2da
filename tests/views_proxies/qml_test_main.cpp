// The main of the proxies page's Qt Quick tests: the seeded main's setup
// (the seed folder BRISEL_QML_TEST_SEED in a fresh home and its Store, the
// views' fonts, the Material style and the compiled-in QML modules) and the
// page's test type "Brisel.Test" ProxiesProbe; then every tst_*.qml of
// -input.

#include "app/theme/view_setup.h"
#include "tests/support/seeded_home.h"
#include "tests/views_proxies/support/proxies_probe.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() {
        home_ = std::make_unique<brisel::test::SeededHome>(
            QStringLiteral(BRISEL_SOURCE_DIR "/tests/fixtures/ui/" BRISEL_QML_TEST_SEED));
        brisel::registerStoreQmlType(&home_->store());
        brisel::installViewFonts();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qmlRegisterType<brisel::test::ProxiesProbe>("Brisel.Test", 1, 0, "ProxiesProbe");
    }
    void qmlEngineAvailable(QQmlEngine* engine) { brisel::prepareViewEngine(*engine); }
    // After the last test, before the application object goes.
    void cleanupTestCase() { home_.reset(); }

  private:
    std::unique_ptr<brisel::test::SeededHome> home_;
};

QUICK_TEST_MAIN_WITH_SETUP(brisel, Setup)

#include "qml_test_main.moc"
