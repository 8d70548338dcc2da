#pragma once

// Text scale and view insets of the whole interface, and the tray's and the
// status bar's small managers.

#include "app/models/settings.h"

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace brisel {

class CellBase;
class StateContainer;
class ThemeHelpers;

// The stored scale when enabled, else the platform's factor; clamped to 0.8
// to 1.4.
double effectiveTextScale(const TextScale& setting, double platformFactor);

// The views' `Theme` follows the theme settings at once: the light scheme
// of the configured seed and variant (the interface always renders light)
// and the effective text scale, so colours, text metrics and every size
// built on them change with the next frame. `theme` may be none (no window
// yet): the scale is still followed.
class ViewThemeFollower : public QObject {
    Q_OBJECT
  public:
    ViewThemeFollower(StateContainer& container, ThemeHelpers* theme, QObject* parent = nullptr);
    ~ViewThemeFollower() override;

    double textScale() const { return textScale_; }

  signals:
    void textScaleChanged();

  private:
    void update();

    StateContainer& container_;
    QPointer<ThemeHelpers> theme_;
    // The colour-scheme cell of the light scheme, kept alive while followed.
    std::shared_ptr<CellBase> lightScheme_;
    double textScale_ = 1.0;
};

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
