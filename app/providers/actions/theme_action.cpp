/*
 * Sets the brightness and the view size on their cells through `later`, which delays the work and
 * drops it if the object has gone by then.
 */
#include "app/providers/actions/theme_action.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTimer>

namespace brisel {

ThemeAction::ThemeAction(ThemeActionContext context) : context_(std::move(context)) {}

ThemeAction::~ThemeAction() { *alive_ = false; }

Brightness ThemeAction::paletteBrightness() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // The lightness runs from 0 to 1. A window colour of RGB 32, 32, 32 gives about 0.13, so dark;
    // exactly 0.5 counts as light.
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

void ThemeAction::later(std::function<void()> fn) {
    // `fn` holds a raw `this`, so the expiry test must come before the call.
    std::weak_ptr<bool> alive = alive_;
    auto guarded = [alive, fn = std::move(fn)] {
        if (!alive.expired()) {
            fn();
        }
    };
    if (context_.afterFrame) {
        context_.afterFrame(std::move(guarded));
    } else {
        QTimer::singleShot(0, std::move(guarded));
    }
}

void ThemeAction::updateBrightness() {
    later([this] {
        const Brightness brightness =
            context_.platformBrightness ? context_.platformBrightness() : paletteBrightness();
        if (context_.setBrightness) {
            context_.setBrightness(brightness);
        }
    });
}

void ThemeAction::updateViewSize(ViewSize size) {
    later([this, size] {
        if (context_.setViewSize) {
            context_.setViewSize(size);
        }
    });
}

}  // namespace brisel
