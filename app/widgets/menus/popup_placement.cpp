/*
 * Places a popup by solving the horizontal and vertical axis separately with the same rule, and
 * reads a menu entry's JavaScript fields to tell whether it opens a submenu or can be pressed.
 */
#include "app/widgets/menus/popup_placement.h"

#include <algorithm>

namespace brisel {

namespace {

// One axis: the wanted start limited to [0, room - margin - size]; a size
// that does not fit starts at 0 and is cut.
std::pair<double, double> placeAxis(double room, double size, double wanted, double margin) {
    // The margin counts only at the far edge: room 400, margin 16 and size 200 give a limit of
    // 184, so a wanted start of 250 becomes 184.
    const double limit = room - margin - size;
    if (limit < 0) return {0.0, std::max(0.0, room - margin)};
    return {std::clamp(wanted, 0.0, limit), size};
}

}  // namespace

QRectF placePopup(const QSizeF& area, const QSizeF& popup, const QPointF& anchor, double margin) {
    const auto [x, w] = placeAxis(area.width(), popup.width(), anchor.x() - popup.width(), margin);
    const auto [y, h] = placeAxis(area.height(), popup.height(), anchor.y(), margin);
    return {x, y, w, h};
}

QRectF PopupGeometry::place(double areaWidth, double areaHeight, double popupWidth, double popupHeight,
                            double targetX, double targetY) const {
    return placePopup({areaWidth, areaHeight}, {popupWidth, popupHeight},
                      QPointF(targetX, targetY) + kPopupAnchorShift);
}

bool PopupMenuRules::hasSubItems(const QJSValue& entry) const {
    const QJSValue sub = entry.property(QStringLiteral("subItems"));
    // An empty array counts as no sub-entries, and subItems() then answers undefined.
    return sub.isArray() && sub.property(QStringLiteral("length")).toInt() > 0;
}

bool PopupMenuRules::isEnabled(const QJSValue& entry) const {
    return hasSubItems(entry) || entry.property(QStringLiteral("onPressed")).isCallable();
}

QJSValue PopupMenuRules::subItems(const QJSValue& entry) const {
    return hasSubItems(entry) ? entry.property(QStringLiteral("subItems")) : QJSValue();
}

}  // namespace brisel
