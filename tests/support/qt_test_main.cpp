#include "app/common/common_services.h"

#ifdef BRISEL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <gtest/gtest.h>

// GoogleTest inside a running Qt application object: tests may spin the event
// loop (see test_util.h) and use timers, coroutines and workers. The widgets
// variant serves tests of menus (the tray). The shared tools are installed
// for the whole run, made after the application object and gone before it; a
// test installs its own layout, key or bridge over them where it needs one
// (app/common/service_slot.h).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const brisel::CommonServices services;
    return RUN_ALL_TESTS();
}
