/*
 * Styles, sizes and places a frameless window and turns attempts to close it into a signal. `init`
 * collects the displays, applies the size and its limits, asks `placeWindow` for a position and
 * finally switches close prevention on. From then on the event filter installed by the constructor
 * stops close events and emits `closeRequested`, until `close` drops the flag. `show` and `hide`
 * also resume and pause the renderer when there is one.
 */
#include "app/desktop/window_setup.h"

#include "app/common/common_print.h"
#include "app/desktop/navigation.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace brisel {

namespace {

// The right and bottom edges are exclusive, so a point on the seam between two displays belongs to
// one of them: on a display at 0 that is 1920 wide, x = 1919 is inside and x = 1920 is not.
bool holds(const QRect& display, double x, double y) {
    return display.left() <= x && x < display.left() + display.width() && display.top() <= y &&
           y < display.top() + display.height();
}

// Prefers the screen under the cursor. With no screen at all the result is an invalid rectangle,
// which `init` checks for.
QRect centreArea() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

WindowPlacement placeWindow(const WindowProps& props, const std::vector<QRect>& displays) {
    // A missing coordinate counts as 0, so a window with no stored position is centred, while one
    // with only left = 100 is treated as stored at (100, 0).
    const double left = props.left.value_or(0);
    const double top = props.top.value_or(0);
    if (left == 0 && top == 0) {
        return {WindowPlacement::Kind::centre, {}};
    }
    const double right = left + props.width;
    const double bottom = top + props.height;
    const QPoint stored(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
    // All displays are tried for the top-left corner before any is tried for the bottom-right one;
    // otherwise a window starting on a later display could be pulled onto an earlier one.
    for (const QRect& display : displays) {
        if (holds(display, left, top)) {
            return {WindowPlacement::Kind::moveTo, stored};
        }
    }
    for (const QRect& display : displays) {
        if (holds(display, right, bottom)) {
            // The top-left corner is off every display: keep the title band
            // on this one.
            QPoint position = stored;
            // On a 1920 by 1080 display at (0, 0), a 700 by 800 window stored at (-50, 100) ends
            // at (650, 900), so it is moved to (0, 100).
            position.setX(std::max(position.x(), display.left()));
            position.setY(std::max(position.y(), display.top()));
            position.setY(std::min(position.y(), display.top() + display.height() - kTitleBandHeight));
            return {WindowPlacement::Kind::moveTo, position};
        }
    }
    return {WindowPlacement::Kind::leave, {}};
}

WindowController::WindowController(QWindow* window, Render* render, QObject* parent)
    : QObject(parent), window_(window), render_(render) {
    window_->installEventFilter(this);
}

WindowController::~WindowController() {
    // The QPointer is null when the window was destroyed first.
    if (window_) {
        window_->removeEventFilter(this);
    }
}

void WindowController::init(const WindowProps& props) {
    window_->setFlags(window_->flags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowMaximizeButtonHint |
                      Qt::WindowMinimizeButtonHint);

    std::vector<QRect> displays;
    for (QScreen* screen : QGuiApplication::screens()) {
        // With a bar along the top or left edge, the rectangle starts below or beside it, so a
        // corner stored under the bar counts as off this display.
        displays.push_back(QRect(screen->availableGeometry().topLeft(), screen->geometry().size()));
    }
    const WindowSize size = props.size();
    window_->setWindowStates(Qt::WindowNoState);
    // The size first, then the limits. A window manager clamps the size to
    // the limits; without one (or before the window is shown) Qt does not,
    // so the clamped size is applied as well.
    const QSize wanted(static_cast<int>(size.width), static_cast<int>(size.height));
    window_->resize(wanted);
    window_->setMinimumSize(kWindowMinimumSize);
    window_->setMaximumSize(kWindowMaximumSize);
    // A stored 1200 by 700 becomes 900 by 740.
    window_->resize(wanted.expandedTo(kWindowMinimumSize).boundedTo(kWindowMaximumSize));

    const WindowPlacement placement = placeWindow(props, displays);
    switch (placement.kind) {
        case WindowPlacement::Kind::centre: {
            const QRect area = centreArea();
            if (area.isValid()) {
                // Uses the window's size after clamping, which is why placement follows the
                // resizing.
                QRect frame(QPoint(), window_->size());
                frame.moveCenter(area.center());
                window_->setPosition(frame.topLeft());
            }
            break;
        }
        case WindowPlacement::Kind::moveTo:
            window_->setPosition(placement.position);
            break;
        case WindowPlacement::Kind::leave:
            break;
    }
    preventClose_ = true;
}

void WindowController::show() {
    if (render_ != nullptr) {
        render_->resume();
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void WindowController::hide() {
    if (render_ != nullptr) {
        render_->pause();
    }
    window_->hide();
}

void WindowController::close() {
    // Must come before the close call, or the event filter would refuse this close as well. The
    // flag stays down until `init` runs again.
    preventClose_ = false;
    window_->close();
}

bool WindowController::isVisible() const {
    const bool visible = window_ && window_->isVisible();
    commonPrint().log(QStringLiteral("window visible check: ") +
                      (visible ? QStringLiteral("true") : QStringLiteral("false")));
    return visible;
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && preventClose_) {
        // Ignoring the event tells Qt that the close was refused; returning true keeps it from
        // reaching the window.
        event->ignore();
        emit closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace brisel
