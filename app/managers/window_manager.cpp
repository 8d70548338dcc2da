/*
 * Translates window events into the callbacks of a port and keeps the title bar's flags in line
 * with the window. WindowManager installs itself as an event filter, and eventFilter passes moves,
 * resizes, focus and minimise changes to its handlers, which skip a callback that is not set.
 * WindowHeaderModel works the other way: its commands act on the window, and pinning and
 * maximising then read the state back to update their flags. Both hold the window through a
 * QPointer, so a destroyed window reads as null.
 */
#include "app/managers/window_manager.h"

#include "app/common/async/future.h"
#include "app/common/common_print.h"
#include "app/common/debounce.h"

#include <QMoveEvent>
#include <QResizeEvent>
#include <QWindowStateChangeEvent>

namespace brisel {

WindowManager::WindowManager(QWindow* window, WindowManagerPort port, QObject* parent)
    : QObject(parent), window_(window), port_(std::move(port)) {
    if (window_) {
        window_->installEventFilter(this);
        // A window that is already minimised must not count its next state event as a new
        // minimise.
        minimized_ = (window_->windowStates() & Qt::WindowMinimized) != 0;
    }
}

WindowManager::~WindowManager() {
    if (window_) {
        window_->removeEventFilter(this);
    }
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Move:
            onWindowMoved(window_->position());
            break;
        case QEvent::Resize:
            onWindowResized(static_cast<QResizeEvent*>(event)->size());
            break;
        case QEvent::FocusIn:
            onWindowFocus();
            break;
        case QEvent::WindowStateChange: {
            const bool minimized = (window_->windowStates() & Qt::WindowMinimized) != 0;
            // State changes also arrive for maximising and full screen. Comparing with minimized_
            // lets just the two crossings through, so saving and pausing run once per minimise.
            if (minimized && !minimized_) {
                onWindowMinimize();
            } else if (!minimized && minimized_) {
                onWindowRestore();
            }
            minimized_ = minimized;
            break;
        }
        default:
            break;
    }
    // False lets the window handle the event itself as well.
    return false;
}

void WindowManager::onWindowClose() {
    if (port_.handleClose) {
        // The returned future is not kept, so nothing here waits for the close to finish.
        futureOf(port_.handleClose());
    }
}

void WindowManager::onShouldTerminate() {
    if (port_.handleExit) {
        futureOf(port_.handleExit());
    }
}

void WindowManager::onWindowMoved(QPoint position) {
    if (!port_.updateWindowProps) {
        return;
    }
    // Passes a change instead of a whole value, so the stored size survives a move and the
    // position survives a resize.
    port_.updateWindowProps([position](WindowProps props) {
        props.top = position.y();
        props.left = position.x();
        return props;
    });
}

void WindowManager::onWindowResized(QSize size) {
    // QSize counts as empty when either side is zero or less, so such a size does not replace the
    // stored one.
    if (!port_.updateWindowProps || size.isEmpty()) {
        return;
    }
    port_.updateWindowProps([size](WindowProps props) {
        props.width = size.width();
        props.height = size.height();
        return props;
    });
}

void WindowManager::onWindowMinimize() {
    if (port_.savePreferencesDebounce) {
        port_.savePreferencesDebounce();
    }
    commonPrint().log(QStringLiteral("minimize"));
    if (port_.renderPause) {
        port_.renderPause();
    }
}

void WindowManager::onWindowRestore() {
    commonPrint().log(QStringLiteral("restore"));
    if (port_.renderResume) {
        port_.renderResume();
    }
}

void WindowManager::onWindowFocus() {
    commonPrint().log(QStringLiteral("focus"));
    if (port_.renderResume) {
        port_.renderResume();
    }
}

void WindowManager::onAutoLaunchChanged(bool enabled) {
    if (!port_.applyAutoLaunch) {
        return;
    }
    // The callback is copied into the closure, so the delayed call does not need this object.
    debouncer().call(FunctionTag::autoLaunch, [apply = port_.applyAutoLaunch, enabled] { apply(enabled); });
}

WindowHeaderModel::WindowHeaderModel(QWindow* window, Port port, QObject* parent)
    : QObject(parent), window_(window), port_(std::move(port)) {
    setMaximizedFlag(isMaximized());
    setPinnedFlag(isOnTop());
}

bool WindowHeaderModel::isMaximized() const {
    return window_ && (window_->windowStates() & Qt::WindowMaximized) != 0;
}

bool WindowHeaderModel::isOnTop() const {
    return window_ && (window_->flags() & Qt::WindowStaysOnTopHint) != 0;
}

void WindowHeaderModel::setMaximizedFlag(bool value) {
    if (maximized_ != value) {
        maximized_ = value;
        emit maximizedChanged();
    }
}

void WindowHeaderModel::setPinnedFlag(bool value) {
    if (pinned_ != value) {
        pinned_ = value;
        emit pinnedChanged();
    }
}

void WindowHeaderModel::togglePin() {
    if (!window_) {
        return;
    }
    window_->setFlag(Qt::WindowStaysOnTopHint, !isOnTop());
    // The flag follows what the window reports, not what was asked for.
    setPinnedFlag(isOnTop());
}

void WindowHeaderModel::toggleMaximized() {
    if (!window_) {
        return;
    }
    if (isMaximized()) {
        window_->showNormal();
        if (port_.setCornerPreference) {
            port_.setCornerPreference(true);
        }
    } else {
        window_->showMaximized();
        if (port_.setCornerPreference) {
            port_.setCornerPreference(false);
        }
    }
    setMaximizedFlag(isMaximized());
}

void WindowHeaderModel::minimize() {
    if (window_) {
        window_->showMinimized();
    }
}

void WindowHeaderModel::close() {
    if (port_.close) {
        port_.close();
    }
}

void WindowHeaderModel::startDrag() {
    if (window_) {
        window_->startSystemMove();
    }
}

}  // namespace brisel
