// The main of every Qt Quick test program: the program's setup
// (tests/support/quick_test_setup.h) around every tst_*.qml of -input.

#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "app/l10n/localization.h"
#include "tests/support/quick_test_setup.h"

#ifdef BRISEL_QML_TEST_SEED
#include "tests/support/seeded_view_setup.h"
#endif

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

namespace brisel::test {
namespace {

// The shared tools and the language switch, under the views' set-up.
class ServicesViewSetup : public ViewSetup {
    CommonServices services_;
    Installed<Localization> localization_;
};

struct ProgramSetup {
    QuickTestSetupFactory make = nullptr;
    const char* name = "brisel";
};

ProgramSetup& programSetup() {
    static ProgramSetup setup;
    return setup;
}

std::unique_ptr<QuickTestSetup> makeProgramSetup() {
    if (programSetup().make != nullptr) {
        return programSetup().make();
    }
#ifdef BRISEL_QML_TEST_SEED
    return std::make_unique<SeededViewSetup>(BRISEL_QML_TEST_SEED);
#else
    return std::make_unique<ServicesViewSetup>();
#endif
}

}  // namespace

bool registerQuickTestSetup(QuickTestSetupFactory make, const char* name) {
    if (programSetup().make != nullptr) {
        qFatal("a Qt Quick test program names two setups");
    }
    programSetup() = {make, name};
    return true;
}

}  // namespace brisel::test

// Qt Quick Test calls these slots by name.
class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() { program_ = brisel::test::makeProgramSetup(); }
    void qmlEngineAvailable(QQmlEngine* engine) { program_->qmlEngineAvailable(*engine); }
    // After the last test, before the application object goes.
    void cleanupTestCase() { program_.reset(); }

  private:
    std::unique_ptr<brisel::test::QuickTestSetup> program_;
};

int main(int argc, char** argv) {
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, brisel::test::programSetup().name, nullptr, &setup);
}

#include "quick_test_main.moc"
