/*
 * Works out the rectangle the text may draw: the scrolling view's area mapped into this item, cut
 * to the item's own clip and, during synchronisation after a short scroll, widened. The window's
 * before-sync signal compares that area with the one of the previous sync and raises the flag that
 * clipRect reads; the after-sync signal lowers it.
 */
#include "app/pages/editor/text_viewport.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace brisel {

TextViewport::TextViewport(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemIsViewport); }

void TextViewport::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    emit viewChanged();
}

void TextViewport::setReach(qreal reach) {
    reach = std::max<qreal>(0, reach);
    if (reach_ == reach) return;
    reach_ = reach;
    emit reachChanged();
}

QRectF TextViewport::shown() const {
    if (!view_) return QQuickItem::clipRect();
    return mapRectFromItem(view_, QRectF(0, 0, view_->width(), view_->height()))
        .intersected(QQuickItem::clipRect());
}

QRectF TextViewport::clipRect() const {
    const QRectF shown = this->shown();
    if (shown.isEmpty() || !syncing_.load(std::memory_order_relaxed) || !scrolled_) return shown;
    // With reach 3 and 800 shown, 2400 is added above and below, 5600 in all before the cut to the
    // item's bounds.
    const qreal extra = reach_ * shown.height();
    return shown.adjusted(0, -extra, 0, extra).intersected(QQuickItem::clipRect());
}

void TextViewport::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange) watchWindow(value.window);
    QQuickItem::itemChange(change, value);
}

void TextViewport::watchWindow(QQuickWindow* window) {
    disconnect(beforeSync_);
    disconnect(afterSync_);
    // The old window's after-sync signal can no longer clear the flag, so it is cleared here.
    syncing_ = false;
    if (!window) return;
    beforeSync_ = connect(
        window, &QQuickWindow::beforeSynchronizing, this,
        [this] {
            // A jump (a find, a bar dragged far) draws what it shows at once.
            const QRectF now = shown();
            // At height 800, moving the top from 1000 to 1700 is a scroll, to 1800 a jump.
            scrolled_ = now != lastShown_ && std::abs(now.top() - lastShown_.top()) < now.height();
            lastShown_ = now;
            syncing_ = true;
        },
        Qt::DirectConnection);
    // Direct, so that the flag changes within the signal itself; a queued call would run too late
    // for the sync it belongs to.
    afterSync_ = connect(
        window, &QQuickWindow::afterSynchronizing, this, [this] { syncing_ = false; }, Qt::DirectConnection);
}

}  // namespace brisel
