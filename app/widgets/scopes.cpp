/*
 * Finds the closest scope of one kind that holds a set value, walking up from the item itself, and
 * caches it. Setters store a value and mark their scope as a provider; readers go through
 * nearest() and use a default when it gives null. The walk also watches the items it passes and
 * the provider it finds, so a new parent or the provider's destruction repeats it, and a
 * provider's change is passed on as this scope's own signal. nestedPop joins two kinds: the sheet
 * scope's callback first, then the route scope.
 */
#include "app/widgets/scopes.h"

#include "app/widgets/navigator.h"

#include <QDebug>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace brisel {

// ---------------------------------------------------------------------------

InheritedScope::InheritedScope(QObject* owner) : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
    // The attached object is made while the owner is still being built;
    // the chain is complete once the event loop runs again.
    QMetaObject::invokeMethod(this, &InheritedScope::resolve, Qt::QueuedConnection);
}

InheritedScope* InheritedScope::nearest() const {
    // A read may come before the queued resolve has run, so the first one does the lookup itself;
    // the const_cast only fills the cache.
    if (!resolvedOnce_) const_cast<InheritedScope*>(this)->resolve();
    return resolved_;
}

// The mark is never taken back, so from here on this item's own value hides those of its
// ancestors.
void InheritedScope::becomeProvider() {
    if (provider_) return;
    provider_ = true;
    resolve();
}

// Calls the pure virtual scopeOn, so it must not run directly from the base constructor.
void InheritedScope::resolve() {
    // Old connections go first; otherwise every repeat would add duplicates and keep watching
    // items that have left the chain.
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    InheritedScope* found = nullptr;
    QQuickItem* at = item_;
    while (at) {
        // Watched before the provider test, so the provider's own item is included.
        watches_.append(connect(at, &QQuickItem::parentChanged, this, &InheritedScope::resolve));
        InheritedScope* scope = at == item_ ? this : scopeOn(at);
        // Scopes that exist only because someone read a value are passed over.
        if (scope && scope->provider_) {
            found = scope;
            break;
        }
        at = at->parentItem();
    }
    // A provider is not connected to itself: its signal would trigger itself without end.
    if (found && found != this) {
        watches_.append(
            connect(found, &InheritedScope::effectiveChanged, this, &InheritedScope::effectiveChanged));
        // Queued so that the new walk does not run in the middle of the provider's destruction.
        watches_.append(
            connect(found, &QObject::destroyed, this, &InheritedScope::resolve, Qt::QueuedConnection));
    }
    // The first lookup only sets the starting point and is not announced; later ones are when they
    // find a different provider.
    const bool changed = resolvedOnce_ && found != resolved_;
    resolvedOnce_ = true;
    resolved_ = found;
    if (changed) emit effectiveChanged();
}

// ---------------------------------------------------------------------------

InheritedScope* SheetProvider::scopeOn(QObject* object) const {
    return qobject_cast<SheetProvider*>(qmlAttachedPropertiesObject<SheetProvider>(object, false));
}

void SheetProvider::setType(int type) {
    // The first assignment counts even when it equals the default: Page set below a bottom sheet
    // must still make a provider, or the items there would go on reading BottomSheet and a padding
    // of 68.
    const bool was = isProvider();
    if (was && type == type_) return;
    type_ = type;
    becomeProvider();
    emit effectiveChanged();
}

void SheetProvider::setCallback(const QJSValue& callback) {
    // A new callback is used by the next close; dependants need no news.
    callback_ = callback;
    // The callback and the type share one provider, so an item that sets only a callback also
    // gives those below it its own type, Page by default.
    becomeProvider();
}

int SheetProvider::effectiveType() const {
    // The cast holds because scopeOn returns only scopes of this same kind.
    const auto* scope = static_cast<const SheetProvider*>(nearest());
    return scope ? scope->type_ : SheetTypes::page;
}

bool SheetProvider::hasCallback() const {
    const auto* scope = static_cast<const SheetProvider*>(nearest());
    return scope && scope->callback_.isCallable();
}

double SheetProvider::topPadding() const {
    const auto* scope = static_cast<const SheetProvider*>(nearest());
    if (!scope) {
        qWarning("[APP] sheet padding asked outside a sheet; using the page's");
        return 10;
    }
    return scope->type_ == SheetTypes::bottomSheet ? 68 : 10;
}

void SheetProvider::nestedPop(const QVariant& result) {
    auto* scope = static_cast<SheetProvider*>(nearest());
    if (scope && scope->callback_.isCallable()) {
        // The local copy keeps the function alive if the call replaces the callback or destroys
        // the scope.
        QJSValue fn = scope->callback_;
        QJSEngine* engine = qmlEngine(parent());
        // An invalid result, or an owner without an engine, reaches the callback as undefined.
        fn.call({engine && result.isValid() ? engine->toScriptValue(result) : QJSValue()});
        return;
    }
    QObject* owner = parent();
    // Creates a route scope on the owner if needed; not being a provider, it merely starts the
    // walk upwards.
    auto* routeScope = qobject_cast<RouteScope*>(qmlAttachedPropertiesObject<RouteScope>(owner, true));
    if (RouteHandle* route = routeScope ? routeScope->effectiveRoute() : nullptr) {
        route->pop(result);
    } else {
        qWarning("[APP] nothing to close: the item is on no route");
    }
}

// ---------------------------------------------------------------------------

InheritedScope* ItemPositionProvider::scopeOn(QObject* object) const {
    return qobject_cast<ItemPositionProvider*>(
        qmlAttachedPropertiesObject<ItemPositionProvider>(object, false));
}

void ItemPositionProvider::setPosition(int position) {
    // As with the sheet type, a first None is not skipped: it shields the items below from an
    // outer position.
    if (isProvider() && position == position_) return;
    position_ = position;
    becomeProvider();
    emit effectiveChanged();
}

int ItemPositionProvider::effectivePosition() const {
    const auto* scope = static_cast<const ItemPositionProvider*>(nearest());
    return scope ? scope->position_ : ItemPositions::none;
}

// Start and StartAndEnd round the top; Middle, End and None do not.
bool ItemPositionProvider::roundTop() const {
    const int p = effectivePosition();
    return p == ItemPositions::start || p == ItemPositions::startAndEnd;
}

bool ItemPositionProvider::roundBottom() const {
    const int p = effectivePosition();
    return p == ItemPositions::end || p == ItemPositions::startAndEnd;
}

// ---------------------------------------------------------------------------

InheritedScope* FabExtendedProvider::scopeOn(QObject* object) const {
    return qobject_cast<FabExtendedProvider*>(
        qmlAttachedPropertiesObject<FabExtendedProvider>(object, false));
}

void FabExtendedProvider::setExtended(bool on) {
    // A first `true` equals the default but still has to override an outer `false`.
    if (isProvider() && on == extended_) return;
    extended_ = on;
    becomeProvider();
    emit effectiveChanged();
}

bool FabExtendedProvider::effectiveExtended() const {
    const auto* scope = static_cast<const FabExtendedProvider*>(nearest());
    return scope ? scope->extended_ : true;
}

// ---------------------------------------------------------------------------

InheritedScope* ProxyDecoratorProvider::scopeOn(QObject* object) const {
    return qobject_cast<ProxyDecoratorProvider*>(
        qmlAttachedPropertiesObject<ProxyDecoratorProvider>(object, false));
}

void ProxyDecoratorProvider::setIsProxy(bool on) {
    // A first `false` likewise makes a provider, which cuts its subtree off from an enclosing
    // `true`.
    if (isProvider() && on == isProxy_) return;
    isProxy_ = on;
    becomeProvider();
    emit effectiveChanged();
}

bool ProxyDecoratorProvider::effectiveIsProxy() const {
    const auto* scope = static_cast<const ProxyDecoratorProvider*>(nearest());
    return scope && scope->isProxy_;
}

// ---------------------------------------------------------------------------

InheritedScope* RouteScope::scopeOn(QObject* object) const {
    return qobject_cast<RouteScope*>(qmlAttachedPropertiesObject<RouteScope>(object, false));
}

RouteHandle* RouteScope::route() const { return qobject_cast<RouteHandle*>(route_.data()); }

void RouteScope::setRoute(RouteHandle* route) {
    if (isProvider() && route == route_) return;
    route_ = route;
    becomeProvider();
    emit effectiveChanged();
}

RouteHandle* RouteScope::effectiveRoute() const {
    const auto* scope = static_cast<const RouteScope*>(nearest());
    // The nearest provider decides even when its route is null or destroyed; the search does not
    // go on to an outer route.
    return scope ? scope->route() : nullptr;
}

}  // namespace brisel
