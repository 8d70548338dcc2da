/*
 * Filters the events of the popup's window and signals a press that begins outside the popup while
 * no visible sibling covers it. Setting the popup item picks the window and then follows the item
 * from window to window, so the filter sits on one window at a time. Every event is passed on,
 * whether or not it was signalled.
 */
#include "app/widgets/outside_press.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <QTouchEvent>

namespace brisel {

OutsidePressWatcher::OutsidePressWatcher(QObject* parent) : QObject(parent) {}

OutsidePressWatcher::~OutsidePressWatcher() { watchWindow(nullptr); }

void OutsidePressWatcher::setPopupItem(QQuickItem* item) {
    if (item == item_) return;
    disconnect(windowChanged_);
    item_ = item;
    if (item)
        windowChanged_ = connect(item, &QQuickItem::windowChanged, this, &OutsidePressWatcher::watchWindow);
    // An item not yet in a scene has no window; the connection above then starts the watch once it
    // gets one.
    watchWindow(item ? item->window() : nullptr);
    emit popupItemChanged();
}

void OutsidePressWatcher::watchWindow(QQuickWindow* window) {
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

// Siblings stack by z, then by child order: with equal z, a visible sibling at index 3 covers an
// item at index 1. An item without a parent is not topmost.
bool OutsidePressWatcher::isTopmost(const QQuickItem* item) {
    const QQuickItem* parent = item ? item->parentItem() : nullptr;
    if (!parent || !item->isVisible()) return false;
    const QList<QQuickItem*> siblings = parent->childItems();
    const qsizetype at = siblings.indexOf(const_cast<QQuickItem*>(item));
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        const QQuickItem* other = siblings[i];
        if (i == at || !other->isVisible()) continue;
        if (other->z() > item->z() || (other->z() == item->z() && i > at)) return false;
    }
    return true;
}

bool OutsidePressWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || !item_) return false;
    QPointF scene;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            scene = static_cast<QMouseEvent*>(event)->scenePosition();
            break;
        case QEvent::TouchBegin: {
            const auto* touch = static_cast<QTouchEvent*>(event);
            if (touch->points().isEmpty()) return false;
            scene = touch->points().first().scenePosition();
            break;
        }
        default:
            return false;
    }
    if (!isTopmost(item_)) return false;
    if (item_->contains(item_->mapFromScene(scene))) return false;
    emit pressedOutside();
    return false;
}

}  // namespace brisel
