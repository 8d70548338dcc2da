// The main of the rule editors' Qt Quick tests: a global state seeded with
// global, added and custom rules (tests/fixtures/ui/overwrite_custom_rules)
// in a fresh home, its Store, the views' fonts, the Material style and the
// compiled-in QML modules; then every tst_*.qml of -input.

#include "app/theme/view_setup.h"
#include "tests/support/seeded_home.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() {
        home_ = std::make_unique<brisel::test::SeededHome>(
            QStringLiteral(BRISEL_SOURCE_DIR "/tests/fixtures/ui/overwrite_custom_rules"));
        brisel::registerStoreQmlType(&home_->store());
        brisel::installViewFonts();
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    void qmlEngineAvailable(QQmlEngine* engine) { brisel::prepareViewEngine(*engine); }
    void cleanupTestCase() { home_.reset(); }

  private:
    std::unique_ptr<brisel::test::SeededHome> home_;
};

QUICK_TEST_MAIN_WITH_SETUP(brisel, Setup)

#include "qml_test_main.moc"
