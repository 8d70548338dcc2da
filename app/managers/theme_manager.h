#pragma once

// Text scale and view insets of the whole interface, and the tray's and the
// status bar's small managers.

#include "app/models/settings.h"

#include <QObject>
#include <QtGlobal>

#include <functional>

namespace brisel {

// The stored scale when enabled, else the platform's factor; clamped to 0.8
// to 1.4.
double effectiveTextScale(const TextScale& setting, double platformFactor);
// A top padding larger than 30 % of the view height becomes 20.
double effectiveTopPadding(double topPadding, double viewHeight);

// Tray events as actions: a change of the tray's state rebuilds the tray
// (not at start: attach makes the first), a left click shows the window, a
// menu item's command runs and rendering becomes active so a hidden window
// can redraw.
class TrayManager : public QObject {
    Q_OBJECT
  public:
    struct Port {
        std::function<void()> updateTray;
        std::function<void()> showWindow;
        std::function<void()> renderActive;
    };
    explicit TrayManager(Port port, QObject* parent = nullptr) : QObject(parent), port_(std::move(port)) {}

    void onTrayStateChanged() {
        if (port_.updateTray) port_.updateTray();
    }
    void onLeftClick() {
        if (port_.showWindow) port_.showWindow();
    }
    void onMenuItemRan() {
        if (port_.renderActive) port_.renderActive();
    }

  private:
    Port port_;
};

}  // namespace brisel
