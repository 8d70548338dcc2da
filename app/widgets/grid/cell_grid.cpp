/*
 * Sizes and places child items on a cell raster, with the arithmetic left to the functions of
 * cell_layout. Setters, child changes and a new width all go through `requestLayout`, which marks
 * the layout pending and asks for a polish, so several changes end in one pass. The polish calls
 * `layoutNow`, and `layout` gathers a request per visible child, places them and publishes the
 * implicit height. The pending and laying flags keep a pass from running needlessly or from
 * triggering itself.
 */
#include "app/widgets/grid/cell_grid.h"

#include "app/widgets/grid/cell_layout.h"

#include <QtQml/qqml.h>

#include <cmath>

namespace brisel {

namespace {

// A Repeater is itself a child item but draws nothing; its delegates are separate children of the
// grid, so giving it a cell would leave a hole.
bool laidOutByGrid(const QQuickItem* child) { return child && !child->inherits("QQuickRepeater"); }

// The attached counts, or counts made in C++ as a direct child object.
GridItem* cellsOf(QQuickItem* child) {
    // Passing false only looks the attached object up and does not create one.
    if (auto* attached = qobject_cast<GridItem*>(qmlAttachedPropertiesObject<GridItem>(child, false))) {
        return attached;
    }
    return child->findChild<GridItem*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

// ---------------------------------------------------------------------------
// GridItem

GridItem::GridItem(QObject* owner) : QObject(owner) {}

GridItem* GridItem::qmlAttachedProperties(QObject* owner) { return new GridItem(owner); }

void GridItem::setCrossAxisCellCount(int n) {
    if (n == cross_) return;
    cross_ = n;
    emit changed();
}

void GridItem::setMainAxisCellCount(int n) {
    if (n == main_) return;
    main_ = n;
    emit changed();
}

// ---------------------------------------------------------------------------
// CellGrid

CellGrid::CellGrid(QQuickItem* parent) : QQuickItem(parent) {}

void CellGrid::setCrossAxisCount(int n) {
    if (n == columns_) return;
    columns_ = n;
    requestLayout();
    emit crossAxisCountChanged();
}

void CellGrid::setMainAxisSpacing(double v) {
    if (v == mainSpacing_) return;
    mainSpacing_ = v;
    requestLayout();
    emit mainAxisSpacingChanged();
}

void CellGrid::setCrossAxisSpacing(double v) {
    if (v == crossSpacing_) return;
    crossSpacing_ = v;
    requestLayout();
    emit crossAxisSpacingChanged();
}

void CellGrid::requestLayout() {
    // A pass resizes children and the grid itself, and their signals come back here; without this
    // guard each pass would schedule another.
    if (laying_) return;
    pending_ = true;
    polish();
}

void CellGrid::layoutNow() {
    if (pending_) layout();
}

void CellGrid::updatePolish() { layoutNow(); }

void CellGrid::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) {
        watch(data.item);
        requestLayout();
    } else if (change == ItemChildRemovedChange) {
        // Drops the child's height and visibility connections, so an item moved to another parent
        // no longer causes layouts here.
        if (data.item) disconnect(data.item, nullptr, this, nullptr);
        requestLayout();
    }
    QQuickItem::itemChange(change, data);
}

void CellGrid::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickItem::geometryChange(next, old);
    // Only the width feeds the cell size, so a new height just updates the clip, with half a pixel
    // of slack for rounding.
    if (next.width() != old.width()) requestLayout();
    // Children reach beyond a grid made shorter than their layout.
    setClip(next.height() + 0.5 < implicitHeight());
}

void CellGrid::watch(QQuickItem* child) {
    if (!laidOutByGrid(child)) return;
    connect(child, &QQuickItem::implicitHeightChanged, this, [this, child] {
        // The count is read when the signal fires: a child with at least one cell row has its
        // height set by the raster, so its implicit height is irrelevant.
        if (GridItem* cells = cellsOf(child); !cells || cells->mainAxisCellCount() < 1) requestLayout();
    });
    connect(child, &QQuickItem::visibleChanged, this, &CellGrid::requestLayout);
    // The attached counts: made now so their changes reach the grid.
    GridItem* cells = qobject_cast<GridItem*>(qmlAttachedPropertiesObject<GridItem>(child, true));
    if (!cells) cells = cellsOf(child);
    if (cells) connect(cells, &GridItem::changed, this, &CellGrid::requestLayout, Qt::UniqueConnection);
}

void CellGrid::layout() {
    pending_ = false;
    laying_ = true;
    const grid::GridLimits limits = grid::clampLimits(columns_, width());
    // Warns once per grid, as a bad value would otherwise log on every pass.
    if (limits.clamped && !warned_) {
        warned_ = true;
        qWarning("[APP] CellGrid: column count %d and width %g clamped to %d and %g", columns_, width(),
                 limits.columns, limits.width);
    }
    const double extent = grid::cellExtent(limits.width, limits.columns, crossSpacing_);
    std::vector<QQuickItem*> children;
    std::vector<grid::CellRequest> requests;
    for (QQuickItem* child : childItems()) {
        if (!laidOutByGrid(child) || !child->isVisible()) continue;
        grid::CellRequest r;
        if (GridItem* cells = cellsOf(child)) {
            // Counts made in C++ may be added after the child was watched, so they are connected
            // here too; the unique connection keeps repeated passes from stacking up.
            connect(cells, &GridItem::changed, this, &CellGrid::requestLayout, Qt::UniqueConnection);
            r.span = cells->crossAxisCellCount();
            if (cells->mainAxisCellCount() >= 1) r.mainCells = cells->mainAxisCellCount();
        }
        if (!r.mainCells) {
            // Its own height at its width.
            child->setWidth(
                grid::spanWidth(grid::clampedSpan(r.span, limits.columns), extent, crossSpacing_));
            // Read only after the width is set, because wrapped text reports a different height at
            // another width.
            r.naturalHeight = child->implicitHeight();
        }
        children.push_back(child);
        requests.push_back(r);
    }
    // `children` and `requests` grow together, so rectangle i belongs to child i.
    const grid::CellLayout result =
        grid::placeCells(limits.width, limits.columns, mainSpacing_, crossSpacing_, requests);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const QRectF& rect = result.rects[i];
        children[i]->setPosition(rect.topLeft());
        children[i]->setSize(rect.size());
    }
    extent_ = result.extent;
    // This may resize the grid at once, while `laying_` still holds back a new request.
    setImplicitHeight(result.height);
    setClip(height() + 0.5 < result.height);
    ++layoutCount_;
    // Cleared before the signal, so a handler of `laidOut` can request another layout.
    laying_ = false;
    emit laidOut();
}

}  // namespace brisel
