/*
 * Ties QML items to the route they sit in, moves keyboard focus and builds page content. Both
 * scope items take their attached route scope on completion and sync when its effective route
 * changes: one keeps a back layer on that route, the other a leave veto, and each takes its own
 * off the old route first. Focus traversal walks a scope in reading order and hands over to the
 * enclosing scope at the edge. Hosts keeps the navigator and the other hosts, and makes items from
 * a component, a URL or a route name.
 */
#include "app/widgets/page_scopes.h"

#include "app/widgets/scopes.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace brisel {

// ---------------------------------------------------------------------------
// BackLayerScope

BackLayerScope::BackLayerScope(QQuickItem* parent) : QQuickItem(parent) {}

BackLayerScope::~BackLayerScope() {
    ++generation_;
    detach();
}

void BackLayerScope::setActive(bool on) {
    if (on == active_) return;
    active_ = on;
    emit activeChanged();
    sync();
}

void BackLayerScope::componentComplete() {
    QQuickItem::componentComplete();
    complete_ = true;
    scope_ = qobject_cast<RouteScope*>(qmlAttachedPropertiesObject<RouteScope>(this, true));
    if (scope_) connect(scope_, &RouteScope::effectiveChanged, this, &BackLayerScope::sync);
    sync();
}

// A new parent can put the item under another route. Before completion there is no scope to ask,
// so the first sync is left to componentComplete.
void BackLayerScope::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged && complete_) sync();
}

RouteHandle* BackLayerScope::currentRoute() const { return scope_ ? scope_->effectiveRoute() : nullptr; }

// Registration is queued, so each change takes a new generation and a queued call with an older
// number does nothing. Switching on, off and on again before the queue runs takes three
// generations, and only the last adds a layer. A layer already on the right route is left alone,
// which keeps its place among the route's layers.
void BackLayerScope::sync() {
    if (!complete_) return;
    RouteHandle* route = active_ ? currentRoute() : nullptr;
    if (route == route_ && (layer_ != 0 || !route)) return;
    detach();
    route_ = route;
    const int generation = ++generation_;
    if (!route) return;
    // After the current frame, if nothing changed meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != generation_ || !route_ || !active_ || layer_ != 0) return;
            layer_ = route_->addBackLayer([this, self = QPointer<BackLayerScope>(this)] {
                if (!self) return;
                // The id goes first, so a back() handler that switches the scope off finds nothing
                // to detach. If it leaves the scope active, the next sync registers a new layer.
                layer_ = 0;
                emit registeredChanged();
                if (!detaching_) emit back();
            });
            emit registeredChanged();
        },
        Qt::QueuedConnection);
}

// The id is cleared before the route is called, so a nested detach returns at once, and detaching_
// keeps this removal from being signalled as a back action.
void BackLayerScope::detach() {
    if (layer_ == 0) return;
    const int id = std::exchange(layer_, 0);
    detaching_ = true;
    if (route_) route_->removeBackLayer(id);
    detaching_ = false;
    emit registeredChanged();
}

// ---------------------------------------------------------------------------
// CommonPopScope

CommonPopScope::CommonPopScope(QQuickItem* parent) : QQuickItem(parent) {}

CommonPopScope::~CommonPopScope() {
    if (route_) route_->clearVeto();
}

void CommonPopScope::setOnPop(const QJSValue& fn) {
    onPop_ = fn;
    emit onPopChanged();
    sync();
}

void CommonPopScope::componentComplete() {
    QQuickItem::componentComplete();
    scope_ = qobject_cast<RouteScope*>(qmlAttachedPropertiesObject<RouteScope>(this, true));
    if (scope_) connect(scope_, &RouteScope::effectiveChanged, this, &CommonPopScope::sync);
    sync();
}

// Runs for a new function as well as a new route, so the route holds the current one. The route
// being left loses its veto first, or it would go on asking a scope that no longer belongs to it.
void CommonPopScope::sync() {
    RouteHandle* route = scope_ ? scope_->effectiveRoute() : nullptr;
    if (route_ && route_ != route) route_->clearVeto();
    route_ = route;
    if (route_) route_->setJsVeto(onPop_);
}

// ---------------------------------------------------------------------------
// FocusTraversal

namespace {

bool isInside(const QQuickItem* item, const QQuickItem* scope) {
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at == scope) return true;
    }
    return false;
}

// A hidden or disabled item drops its whole subtree, as nothing below it can take focus.
void collectFocusable(QQuickItem* item, std::vector<QQuickItem*>& out) {
    if (!item->isVisible() || !item->isEnabled()) return;
    if (item->activeFocusOnTab()) out.push_back(item);
    for (QQuickItem* child : item->childItems()) collectFocusable(child, out);
}

QQuickItem* enclosingScope(QQuickItem* item) {
    for (QQuickItem* at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
        if (at->isFocusScope()) return at;
    }
    return nullptr;
}

}  // namespace

// Down and Right go forward, any other key goes back. The result is false when no item was given
// focus.
bool FocusTraversal::inDirection(QQuickItem* scope, int key) {
    if (!scope || !scope->window()) return false;
    QQuickItem* focused = scope->window()->activeFocusItem();
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    std::vector<QQuickItem*> items;
    collectFocusable(scope, items);
    // Reading order: rows top to bottom, left to right within a row.
    std::stable_sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) {
        const QPointF pa = a->mapToScene(QPointF(0, 0));
        const QPointF pb = b->mapToScene(QPointF(0, 0));
        // Tops within one pixel count as one row: at y 100 and 100.5 the smaller x comes first.
        if (std::abs(pa.y() - pb.y()) > 1) return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
    // Focus often sits on an inner child of a tab stop, so the stop that contains it counts as the
    // current one.
    auto it = std::find_if(items.begin(), items.end(), [focused](QQuickItem* i) {
        return focused && (i == focused || isInside(focused, i));
    });
    if (it != items.end()) {
        if (forward && std::next(it) != items.end()) {
            (*std::next(it))->forceActiveFocus(Qt::TabFocusReason);
            return true;
        }
        if (!forward && it != items.begin()) {
            (*std::prev(it))->forceActiveFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    // The page's edge: the enclosing scope moves on, unless it is the root.
    QQuickItem* outer = enclosingScope(scope);
    if (!outer || outer == scope->window()->contentItem() || !outer->parentItem()) return false;
    QQuickItem* from =
        forward ? (items.empty() ? scope : items.back()) : (items.empty() ? scope : items.front());
    QQuickItem* next = from->nextItemInFocusChain(forward);
    // The focus chain can lead through more items of this scope before it leaves, so they are
    // passed over; the bound ends the walk if the chain never gets out.
    for (int guard = 0; next && isInside(next, scope) && guard < 1000; ++guard)
        next = next->nextItemInFocusChain(forward);
    if (!next || next == from || !isInside(next, outer)) return false;
    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Scrolls the nearest flickable vertically, just far enough. With a view of 400, contentY 100 and
// an item from 380 to 440 in the view, the target is 140. An item taller than the view is aligned
// at its top. The clamp keeps the target within the content, and content shorter than the view
// stays at originY.
void FocusTraversal::reveal(QQuickItem* item) {
    if (!item) return;
    for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (!at->inherits("QQuickFlickable")) continue;
        const QRectF shown = item->mapRectToItem(at, QRectF(0, 0, item->width(), item->height()));
        const qreal view = at->height();
        if (view <= 0) return;
        const qreal contentY = at->property("contentY").toReal();
        const qreal originY = at->property("originY").toReal();
        const qreal most = std::max(originY, originY + at->property("contentHeight").toReal() - view);
        qreal target = contentY;
        if (shown.top() < 0 || shown.height() > view) {
            target = contentY + shown.top();
        } else if (shown.bottom() > view) {
            target = contentY + shown.bottom() - view;
        }
        target = std::clamp(target, originY, most);
        if (target != contentY) at->setProperty("contentY", target);
        return;
    }
}

// ---------------------------------------------------------------------------
// Hosts

Hosts* Hosts::of(QQmlEngine* engine) {
    if (!engine) return nullptr;
    const int id = qmlTypeId("Brisel.Widgets", 1, 0, "Hosts");
    // The type id is negative while the type is not registered with the QML engine.
    return id < 0 ? nullptr : engine->singletonInstance<Hosts*>(id);
}

QQuickItem* Hosts::createContent(const QVariant& content, QQuickItem* parent, const QVariantMap& properties,
                                 RouteHandle* route) {
    QQmlEngine* engine = qmlEngine(parent);
    if (!engine || !parent) return nullptr;
    auto* component = qobject_cast<QQmlComponent*>(content.value<QObject*>());
    std::unique_ptr<QQmlComponent> owned;
    if (!component) {
        QUrl url = content.toUrl();
        if (content.typeId() == QMetaType::QString) {
            // A string is tried as a route name first and read as a URL only when the table does
            // not know it.
            const QUrl named = routeUrl(content.toString());
            url = named.isEmpty() ? QUrl(content.toString()) : named;
        }
        owned = std::make_unique<QQmlComponent>(engine, url, QQmlComponent::PreferSynchronous);
        component = owned.get();
    }
    if (component->isError()) {
        qWarning().noquote() << "[APP] content could not be made:" << component->errorString();
        return nullptr;
    }
    // A component made in QML keeps the context it was declared in, so its ids and outer
    // properties still resolve; one loaded here from a URL has none and takes the parent's.
    QQmlContext* context = component->creationContext() ? component->creationContext() : qmlContext(parent);
    QObject* object = component->createWithInitialProperties(properties, context);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning().noquote() << "[APP] content is not an item:" << component->errorString();
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::JavaScriptOwnership);
    item->setParentItem(parent);
    // The visual parent alone does not own the item. The QObject parent deletes it along with
    // itself and keeps the garbage collector from taking it earlier.
    item->setParent(parent);
    // The item is already complete here, so scopes inside it may have synced without a route; they
    // pick this one up through effectiveChanged.
    if (route) {
        auto* scope = qobject_cast<RouteScope*>(qmlAttachedPropertiesObject<RouteScope>(item, true));
        if (scope) scope->setRoute(route);
    }
    return item;
}

void Hosts::setNavigator(Navigator* n) {
    navigator_ = n;
    emit changed();
}

void Hosts::setSheets(SheetHost* s) {
    sheets_ = s;
    emit changed();
}

void Hosts::setDialogs(DialogHost* d) {
    dialogs_ = d;
    emit changed();
}

void Hosts::setMessages(MessageBarHost* m) {
    messages_ = m;
    emit changed();
}

void Hosts::setFiles(FileDialogHost* f) {
    files_ = f;
    emit changed();
}

}  // namespace brisel
