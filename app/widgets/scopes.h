#pragma once

// Values handed down the item tree: an item sets the attached value
// (`SheetProvider.type: SheetType.bottomSheet`) and every item below it reads
// the nearest one (`SheetProvider.effectiveType`). The lookup walks the
// parent chain and is repeated when an item of the chain changes its parent
// or the provider its value.

#include <QJSValue>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace brisel {

class RouteHandle;

// QML: SheetType.Page, SheetType.BottomSheet, SheetType.SideSheet (QML
// wants capitals); C++: SheetTypes::page, bottomSheet, sideSheet.
class SheetTypes : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SheetType)
    QML_UNCREATABLE("an enumeration")
  public:
    enum Value { Page, BottomSheet, SideSheet };
    Q_ENUM(Value)
    static constexpr Value page = Page;
    static constexpr Value bottomSheet = BottomSheet;
    static constexpr Value sideSheet = SideSheet;
};
using SheetType = SheetTypes::Value;

// QML: ItemPosition.None (no group), Start, Middle, End, StartAndEnd.
class ItemPositions : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ItemPosition)
    QML_UNCREATABLE("an enumeration")
  public:
    enum Value { None = -1, Start = 0, Middle, End, StartAndEnd };
    Q_ENUM(Value)
    static constexpr Value none = None;
    static constexpr Value start = Start;
    static constexpr Value middle = Middle;
    static constexpr Value end = End;
    static constexpr Value startAndEnd = StartAndEnd;
};

// The machinery shared by the scopes below.
class InheritedScope : public QObject {
    Q_OBJECT
  public:
    explicit InheritedScope(QObject* owner);

    bool isProvider() const { return provider_; }
    QQuickItem* item() const { return item_; }

  signals:
    // The value this item sees changed (its own, or the nearest provider's).
    void effectiveChanged();

  protected:
    // The scope of the same kind attached to `object`, without creating one.
    virtual InheritedScope* scopeOn(QObject* object) const = 0;
    // Marks this item as a provider; its dependants follow its values.
    void becomeProvider();
    // The nearest provider: this item's own, else the closest ancestor's.
    InheritedScope* nearest() const;
    void resolve();
    void providerValueChanged() { emit effectiveChanged(); }

  private:
    QPointer<QQuickItem> item_;
    QPointer<InheritedScope> resolved_;
    QList<QMetaObject::Connection> watches_;
    bool provider_ = false;
    bool resolvedOnce_ = false;
};

// Where sheet content is shown, and how it closes itself.
class SheetProvider : public InheritedScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached")
    QML_ATTACHED(SheetProvider)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY effectiveChanged)
    Q_PROPERTY(QJSValue callback READ callback WRITE setCallback NOTIFY effectiveChanged)
    Q_PROPERTY(int effectiveType READ effectiveType NOTIFY effectiveChanged)
    Q_PROPERTY(bool inScope READ inScope NOTIFY effectiveChanged)
    Q_PROPERTY(bool hasCallback READ hasCallback NOTIFY effectiveChanged)
    // 68 inside a bottom sheet, 10 elsewhere.
    Q_PROPERTY(double topPadding READ topPadding NOTIFY effectiveChanged)
  public:
    using InheritedScope::InheritedScope;
    static SheetProvider* qmlAttachedProperties(QObject* owner) { return new SheetProvider(owner); }

    int type() const { return type_; }
    void setType(int type);
    QJSValue callback() const { return callback_; }
    void setCallback(const QJSValue& callback);

    // Page when no scope encloses the item.
    int effectiveType() const;
    bool inScope() const { return nearest() != nullptr; }
    bool hasCallback() const;
    double topPadding() const;

    // Closes the enclosing sheet: the scope's callback with the result when
    // it has one (looked up now), else the current route is popped.
    Q_INVOKABLE void nestedPop(const QVariant& result = QVariant());

  protected:
    InheritedScope* scopeOn(QObject* object) const override;

  private:
    int type_ = SheetTypes::page;
    QJSValue callback_;
};

class ItemPositionProvider : public InheritedScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached")
    QML_ATTACHED(ItemPositionProvider)
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY effectiveChanged)
    Q_PROPERTY(int effectivePosition READ effectivePosition NOTIFY effectiveChanged)
    Q_PROPERTY(bool roundTop READ roundTop NOTIFY effectiveChanged)
    Q_PROPERTY(bool roundBottom READ roundBottom NOTIFY effectiveChanged)
  public:
    using InheritedScope::InheritedScope;
    static ItemPositionProvider* qmlAttachedProperties(QObject* owner) {
        return new ItemPositionProvider(owner);
    }

    int position() const { return position_; }
    void setPosition(int position);
    int effectivePosition() const;
    bool roundTop() const;
    bool roundBottom() const;

  protected:
    InheritedScope* scopeOn(QObject* object) const override;

  private:
    int position_ = ItemPositions::none;
};

// Whether the page's floating button is extended (true outside a scaffold).
class FabExtendedProvider : public InheritedScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached")
    QML_ATTACHED(FabExtendedProvider)
    Q_PROPERTY(bool extended READ extended WRITE setExtended NOTIFY effectiveChanged)
    Q_PROPERTY(bool effectiveExtended READ effectiveExtended NOTIFY effectiveChanged)
  public:
    using InheritedScope::InheritedScope;
    static FabExtendedProvider* qmlAttachedProperties(QObject* owner) {
        return new FabExtendedProvider(owner);
    }
    bool extended() const { return extended_; }
    void setExtended(bool on);
    bool effectiveExtended() const;

  protected:
    InheritedScope* scopeOn(QObject* object) const override;

  private:
    bool extended_ = true;
};

// Whether a subtree is the dragged copy of a reorderable list.
class ProxyDecoratorProvider : public InheritedScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached")
    QML_ATTACHED(ProxyDecoratorProvider)
    Q_PROPERTY(bool isProxy READ isProxy WRITE setIsProxy NOTIFY effectiveChanged)
    Q_PROPERTY(bool effectiveIsProxy READ effectiveIsProxy NOTIFY effectiveChanged)
  public:
    using InheritedScope::InheritedScope;
    static ProxyDecoratorProvider* qmlAttachedProperties(QObject* owner) {
        return new ProxyDecoratorProvider(owner);
    }
    bool isProxy() const { return isProxy_; }
    void setIsProxy(bool on);
    bool effectiveIsProxy() const;

  protected:
    InheritedScope* scopeOn(QObject* object) const override;

  private:
    bool isProxy_ = false;
};

// The route (page or sheet) an item belongs to; set by the navigator's view
// and the sheet layer on the content they show.
class RouteScope : public InheritedScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached")
    QML_ATTACHED(RouteScope)
    Q_PROPERTY(brisel::RouteHandle* route READ route WRITE setRoute NOTIFY effectiveChanged)
    Q_PROPERTY(brisel::RouteHandle* effectiveRoute READ effectiveRoute NOTIFY effectiveChanged)
  public:
    using InheritedScope::InheritedScope;
    static RouteScope* qmlAttachedProperties(QObject* owner) { return new RouteScope(owner); }
    RouteHandle* route() const;
    void setRoute(RouteHandle* route);
    RouteHandle* effectiveRoute() const;

  protected:
    InheritedScope* scopeOn(QObject* object) const override;

  private:
    QPointer<QObject> route_;
};

}  // namespace brisel
