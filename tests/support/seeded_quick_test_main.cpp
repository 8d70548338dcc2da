// The main of the Qt Quick test programs over a seeded global state: the
// seed folder BRISEL_QML_TEST_SEED of tests/fixtures/ui in a fresh home and
// its Store, the views' fonts, the Material style and the compiled-in QML
// modules, and the program's own test types when it has some
// (BRISEL_QML_TEST_TYPES); then every tst_*.qml of -input.

#include "app/theme/view_setup.h"
#include "tests/support/build_paths.h"
#include "tests/support/quick_test_types.h"
#include "tests/support/seeded_home.h"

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
            brisel::test::sourcePath("/tests/fixtures/ui/" BRISEL_QML_TEST_SEED));
        brisel::registerStoreQmlType(&home_->store());
        brisel::installViewFonts();
        QQuickStyle::setStyle(QStringLiteral("Material"));
#ifdef BRISEL_QML_TEST_TYPES
        brisel::test::registerQuickTestTypes();
#endif
    }
    void qmlEngineAvailable(QQmlEngine* engine) { brisel::prepareViewEngine(*engine); }
    // After the last test, before the application object goes.
    void cleanupTestCase() { home_.reset(); }

  private:
    std::unique_ptr<brisel::test::SeededHome> home_;
};

QUICK_TEST_MAIN_WITH_SETUP(brisel, Setup)

#include "seeded_quick_test_main.moc"
