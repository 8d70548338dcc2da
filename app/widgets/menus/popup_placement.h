#pragma once

// Where an anchored popup goes. The anchor is the popup's wanted top-right
// corner (the target's top-left moved by (+48, -8): the right edge of a
// 48-pixel button, 8 above it). The popup opens leftwards and downwards,
// keeps `margin` from the area's right and bottom edges and stays inside
// its left and top edges. A popup wider or taller than the area less the
// margin sits at the area's top-left and is cut to the area less the
// margin in that direction (its entries scroll).

#include <QJSValue>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace brisel {

inline constexpr double kPopupMargin = 16;
inline constexpr QPointF kPopupAnchorShift{48, -8};

QRectF placePopup(const QSizeF& area, const QSizeF& popup, const QPointF& anchor,
                  double margin = kPopupMargin);

class PopupGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // target: the target's top-left in the area's coordinates.
    Q_INVOKABLE QRectF place(double areaWidth, double areaHeight, double popupWidth, double popupHeight,
                             double targetX, double targetY) const;
};

// The menu's entries are {label, onPressed, icon, danger, subItems}.
class PopupMenuRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE bool hasSubItems(const QJSValue& entry) const;
    // An entry with sub-entries, or with an action of its own.
    Q_INVOKABLE bool isEnabled(const QJSValue& entry) const;
    Q_INVOKABLE QJSValue subItems(const QJSValue& entry) const;
};

}  // namespace brisel
