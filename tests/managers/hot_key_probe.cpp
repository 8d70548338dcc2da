// The hot-key manager on the system's backend in a process of its own: the
// test starts it under Xvfb and presses the keys with xdotool. It registers
// Ctrl+Alt+K (start) and Shift+Meta+F5 (view), prints "ready" once the pass
// has ended and one line per action run.

#include "app/common/common_services.h"
#include "app/managers/hot_key_manager.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const brisel::CommonServices services;
    auto backend = brisel::makeSystemHotKeyBackend();
    brisel::HotKeyManager manager(*backend, [](brisel::HotAction action) {
        std::printf("action %s\n", action == brisel::HotAction::start ? "start" : "view");
        std::fflush(stdout);
    });
    using brisel::KeyboardModifier;
    manager.setBindings({
        brisel::HotKeyAction(brisel::HotAction::start, brisel::hid::keyboard(0x0e),
                             {KeyboardModifier::control, KeyboardModifier::alt}),
        brisel::HotKeyAction(brisel::HotAction::view, brisel::hid::keyboard(0x3e),
                             {KeyboardModifier::shift, KeyboardModifier::meta}),
        // No modifier: never registered, so a plain K does nothing.
        brisel::HotKeyAction(brisel::HotAction::mode, brisel::hid::keyboard(0x0e)),
    });
    manager.idle().onCompleted([] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QGuiApplication::exec();
}
