#pragma once

// What a Qt Quick test program sets up around its tests, over the one main
// all of them share (tests/support/quick_test_main.cpp). The main makes the
// program's setup once the application object exists, before any QML loads;
// hands it the engine of each test file before the file loads; and destroys
// it after the last test, before the application object goes.
//
// A program with a setup of its own names it in one of its sources (for
// brisel_qml_test, one of its TYPES):
//
//     BRISEL_QUICK_TEST_SETUP(MySetup, "name");
//
// where "name" is the program's name in the test output. Without one the
// main makes `ServicesViewSetup` (tests/support/quick_test_main.cpp), or
// with a SEED a `SeededViewSetup` over it (tests/support/seeded_view_setup.h).

#include "app/theme/view_setup.h"

#include <QQmlEngine>
#include <QQuickStyle>

#include <memory>

namespace brisel::test {

class QuickTestSetup {
  public:
    QuickTestSetup() = default;
    QuickTestSetup(const QuickTestSetup&) = delete;
    QuickTestSetup& operator=(const QuickTestSetup&) = delete;
    virtual ~QuickTestSetup() = default;

    // The engine a test file is about to load in.
    virtual void qmlEngineAvailable(QQmlEngine& engine) { static_cast<void>(engine); }
};

// The views as the client sets them up: its fonts, the Material style, and
// the compiled-in QML modules on each engine's import path.
class ViewSetup : public QuickTestSetup {
  public:
    ViewSetup() {
        installViewFonts();
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    void qmlEngineAvailable(QQmlEngine& engine) override { prepareViewEngine(engine); }
};

using QuickTestSetupFactory = std::unique_ptr<QuickTestSetup> (*)();

// Names the program's setup (at most one per program); true, for the static
// initialiser of BRISEL_QUICK_TEST_SETUP.
bool registerQuickTestSetup(QuickTestSetupFactory make, const char* name);

}  // namespace brisel::test

#define BRISEL_QUICK_TEST_SETUP(SetupClass, name)                       \
    [[maybe_unused]] static const bool briselQuickTestSetupRegistered = \
        ::brisel::test::registerQuickTestSetup(                         \
            []() -> std::unique_ptr<::brisel::test::QuickTestSetup> {   \
                return std::make_unique<SetupClass>();                  \
            },                                                          \
            name)
