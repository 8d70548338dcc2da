#include "app/common/common_services.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

// The browser's tests need the web engine set up before the application
// object: its contexts shared. Run as root (CI containers), the engine's
// sandbox cannot start and is switched off here, for the tests only.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const brisel::CommonServices services;
    return RUN_ALL_TESTS();
}
