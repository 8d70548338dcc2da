#pragma once

// The container transform that grows a small view (a list row) into a page:
// `OpenContainer` (the closed view in place) pushes a `ContainerRoute` on
// the navigator with the "overlay" transition; the route animates a
// surface-coloured container from the row's rectangle to the navigator's
// area with the page fading in inside it, and back on close (its before-pop
// hook), to where the row is then. The schedule is below, as functions of
// the animation's value t (0 closed, 1 open).

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class ContainerTransform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // The page's opacity: invisible until t = 0.2, fading in until 0.4,
    // opaque after. Flipped (closing, not interrupted): the same in mirrored
    // time, opaque above t = 0.8, fading until 0.6, invisible below.
    Q_INVOKABLE double pageOpacity(double t, bool flipped) const;
    // The eased value that moves the rectangle: fast-out-slow-in (0.4, 0,
    // 0.2, 1) opening; its time-mirrored form closing, unless the direction
    // changed before an end was reached (then the forward curve, run
    // backwards).
    Q_INVOKABLE double curve(double t, bool reversing, bool interrupted) const;
    // The container's rectangle at an eased value.
    Q_INVOKABLE QRectF rectAt(const QRectF& closed, const QRectF& full, double curved) const;
};

}  // namespace brisel
