#include <QGuiApplication>

#include <gtest/gtest.h>

// GoogleTest inside a running Qt application object: tests may spin the event
// loop (see test_util.h) and use timers, coroutines and workers.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
