/*
 * Keeps an ordered list of items that can be dragged, removed, added or moved, and previews the
 * new arrangement before storing it. `committed_` is the stored list, `order_` tells which item
 * sits at each position, and `translations_` shifts each measured item to its previewed place. A
 * drag runs from `measure` and `dragStarted` through debounced `handleWill` calls to `dragEnded`,
 * and the settle timer commits it; a removal commits when the preview timer fires. Both end in
 * `commit`, which renumbers the order, followed by `resetDrag`.
 */
#include "app/widgets/grid/editable_grid.h"

#include "app/common/debounce.h"
#include "app/common/service_slot.h"
#include "app/theme/motion.h"
#include "app/widgets/grid/cell_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace brisel {

namespace grid {

// Moves one entry and shifts those between: {0, 1, 2, 3} from 0 to 2 gives {1, 2, 0, 3}. A bad or
// equal position returns the order unchanged.
std::vector<int> moveInOrder(const std::vector<int>& order, int from, int to) {
    const int n = static_cast<int>(order.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return order;
    std::vector<int> out = order;
    const int moved = order[static_cast<std::size_t>(from)];
    if (to < from) {
        for (int i = from; i > to; --i)
            out[static_cast<std::size_t>(i)] = order[static_cast<std::size_t>(i - 1)];
    } else {
        for (int i = from; i < to; ++i)
            out[static_cast<std::size_t>(i)] = order[static_cast<std::size_t>(i + 1)];
    }
    out[static_cast<std::size_t>(to)] = moved;
    return out;
}

// Finds the lowest, then left-most place for a width `w` on an outline of segments, each known by
// its right edge and height. `s` is where the current free stretch starts and `a` its width so
// far. With segments (100, 50) and (300, 0), a width of 150 in a grid of 300 first fits at (0,
// 50), then better at (100, 0). If nothing fits, the y returned is infinite.
QPointF nextOffset(const std::vector<OutlineSegment>& outline, double w, double gridWidth) {
    double bestX = 0;
    double bestH = std::numeric_limits<double>::infinity();
    const std::size_t m = outline.size();
    for (std::size_t i = 0; i < m; ++i) {
        const double h = outline[i].height;
        if (!(h <= bestH) || level(h, bestH)) continue;
        double s = 0;
        double a = 0;
        for (std::size_t j = 0; a < w && j < m; ++j) {
            if (s + w - gridWidth >= kLevelTolerance) break;
            if (outline[j].height - h >= kLevelTolerance) {
                s = outline[j].right;
                a = 0;
            } else {
                a = outline[j].right - s;
                // A stretch short by less than the tolerance still fits, so rounding in the
                // measured sizes does not push an item down.
                if (a > w || level(a, w)) {
                    bestX = s;
                    bestH = h;
                    break;
                }
            }
        }
    }
    return {bestX, bestH};
}

// Places sizes in order and raises the outline under each. In a grid 210 wide and at least 60 high
// with gaps of 10, a 100 by 50 item lands at (0, 0) and leaves segments (110, 60) and (210, 0), so
// a second one lands at (110, 0).
std::vector<QPointF> previewPlaces(const std::vector<QSizeF>& sizes, QSizeF gridSize, double mainSpacing,
                                   double crossSpacing) {
    const double W = gridSize.width();
    const double H = gridSize.height();
    std::vector<OutlineSegment> outline{{W, 0}};
    std::vector<QPointF> places;
    places.reserve(sizes.size());
    for (const QSizeF& size : sizes) {
        QPointF place = nextOffset(outline, size.width(), W);
        if (!std::isfinite(place.y())) place = QPointF(0, H);  // wider than the grid: below everything
        places.push_back(place);
        const double x = place.x();
        // The gap is added to both edges but capped at the grid, so an item flush with the right
        // side ends its segment exactly there.
        const OutlineSegment added{std::min(x + size.width() + crossSpacing, W),
                                   std::min(place.y() + size.height() + mainSpacing, H)};
        const auto firstReaching = [&](double edge) {
            std::size_t k = 0;
            while (k < outline.size() && outline[k].right < edge) ++k;
            // Held to the last segment, so an edge past the outline still yields a valid index.
            return std::min(k, outline.size() - 1);
        };
        const std::size_t left = firstReaching(x);
        const std::size_t right = firstReaching(added.right);
        // The item starts inside this segment and ends in a later one, so the segment keeps only
        // the part left of the item.
        if (left != right && outline[left].right != x) outline[left].right = x;
        std::size_t at = right;
        if (outline[right].right == added.right) {
            outline[right] = added;
        } else {
            outline.insert(outline.begin() + static_cast<std::ptrdiff_t>(right), added);
        }
        // Segments strictly between the two ends are covered by the item and go; the new one then
        // follows `left` directly.
        if (left < at) {
            outline.erase(outline.begin() + static_cast<std::ptrdiff_t>(left + 1),
                          outline.begin() + static_cast<std::ptrdiff_t>(at));
            at = left + 1;
        }
        // A segment cut down to nothing would offer a place that is not there.
        const double before = left == 0 ? 0.0 : outline[left - 1].right;
        if (left < at && outline[left].right <= before)
            outline.erase(outline.begin() + static_cast<std::ptrdiff_t>(left));
    }
    return places;
}

}  // namespace grid

// ---------------------------------------------------------------------------
// EditableGridState

EditableGridState::EditableGridState(QObject* parent) : QObject(parent) {
    previewTimer_.setSingleShot(true);
    settleTimer_.setSingleShot(true);
    connect(&previewTimer_, &QTimer::timeout, this, [this] {
        // The slot is emptied before the callback runs, so a preview started from inside it keeps
        // its own callback.
        if (auto done = std::exchange(previewDone_, nullptr)) done();
    });
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        if (disposed_) return;
        const QVariantList next = current_;
        // Settling ends before the commit, so listeners to the commit's signals no longer see the
        // drop animation as running.
        settling_ = false;
        emit settlingChanged();
        commit(next);
        resetDrag();
    });
}

EditableGridState::~EditableGridState() { dispose(); }

// The damping ratio is 18 / (2 * sqrt(180)), about 0.67, and below 1 a spring overshoots. The
// solver's seconds become whole milliseconds for the timer.
int EditableGridState::settleMs() const {
    // Mass 1, stiffness 180, damping 18: a little overshoot.
    return static_cast<int>(std::lround(SpringSolver(1, 180, 18, 0).settleTime(0.001) * 1000));
}

void EditableGridState::setInitialItems(const QVariantList& items) {
    // Only the first list is taken, so a binding evaluated again cannot overwrite edits.
    if (initialised_) return;
    initialised_ = true;
    committed_ = items;
    current_ = items;
    order_.resize(static_cast<std::size_t>(items.size()));
    std::iota(order_.begin(), order_.end(), 0);
    translations_.assign(order_.size(), QPointF());
    emit itemsChanged();
    emit snapshotChanged();
    emit orderChanged();
}

QVariantList EditableGridState::snapshot() const { return pending_ ? *pending_ : current_; }

QVariantList EditableGridState::orderList() const {
    QVariantList out;
    for (int c : order_) out.append(c);
    return out;
}

QVariantList EditableGridState::translations() const {
    QVariantList out;
    for (const QPointF& t : translations_) out.append(t);
    return out;
}

// Rectangles are indexed by item, not by previewed position, and must be given before a drag or
// removal, whose previews take their sizes from them.
void EditableGridState::measure(const QVariantList& rects, QSizeF gridSize) {
    rects_.clear();
    for (const QVariant& r : rects) rects_.push_back(r.toRectF());
    gridSize_ = gridSize;
}

void EditableGridState::dragStarted(int index) {
    if (disposed_ || settling_ || index < 0 || index >= length()) return;
    // Must come before the fields below are set, as it clears them.
    resetDrag();
    dragging_ = true;
    dragIndex_ = index;
    dragPosition_ = index;
    hovered_ = index;
    if (static_cast<std::size_t>(index) < rects_.size()) {
        dragSize_ = rects_[static_cast<std::size_t>(index)].size();
        dragTarget_ = rects_[static_cast<std::size_t>(index)].topLeft();
    }
    emit dragChanged();
}

int EditableGridState::itemAt(QPointF point) const {
    for (std::size_t c = 0; c < rects_.size(); ++c) {
        // Items are tested where the preview has shifted them, not where they were measured; a
        // point in a gap gives -1.
        const QPointF shift = c < translations_.size() ? translations_[c] : QPointF();
        if (rects_[c].translated(shift).contains(point)) return static_cast<int>(c);
    }
    return -1;
}

void EditableGridState::dragMoved(QPointF point) {
    if (!dragging_) return;
    const int k = itemAt(point);
    // Movement within one item does nothing, so the pause runs from the moment of entering it.
    if (k == hovered_) return;
    hovered_ = k;
    if (k < 0) return;
    // Only the last item entered within the pause counts (the shared
    // debouncer under the hover tag).
    debouncer().call(
        FunctionTag::handleWill,
        [self = QPointer<EditableGridState>(this), k] {
            if (self) self->handleWill(k);
        },
        std::chrono::milliseconds(hoverDelayMs_));
}

// Moves the dragged entry to the position now held by item `k`. With order {0, 1, 2}, dragging
// item 0 over item 2 gives {1, 2, 0} and drag position 2. Work continues from the previewed order,
// so successive hovers build on one another.
void EditableGridState::handleWill(int k) {
    if (disposed_ || dragIndex_ < 0 || dragIndex_ >= static_cast<int>(rects_.size())) return;
    const auto it = std::find(order_.begin(), order_.end(), k);
    if (it == order_.end()) return;
    const int p = static_cast<int>(it - order_.begin());
    if (p == dragPosition_) return;
    order_ = grid::moveInOrder(order_, dragPosition_, p);
    dragPosition_ = p;
    emit orderChanged();
    emit dragChanged();
    runPreview(nullptr);
}

void EditableGridState::runPreview(std::function<void()> done) {
    std::vector<QSizeF> sizes;
    for (int c : order_) {
        sizes.push_back(static_cast<std::size_t>(c) < rects_.size()
                            ? rects_[static_cast<std::size_t>(c)].size()
                            : QSizeF());
    }
    const std::vector<QPointF> places = grid::previewPlaces(sizes, gridSize_, mainSpacing_, crossSpacing_);
    translations_.assign(static_cast<std::size_t>(length()), QPointF());
    for (std::size_t p = 0; p < order_.size(); ++p) {
        const auto c = static_cast<std::size_t>(order_[p]);
        // Sizes went in by position, but shifts are stored by item: one measured at (110, 0) and
        // placed at (0, 0) gets (-110, 0). An item no longer in the order keeps a zero shift.
        if (c < rects_.size() && c < translations_.size()) translations_[c] = places[p] - rects_[c].topLeft();
    }
    if (dragPosition_ >= 0 && static_cast<std::size_t>(dragPosition_) < places.size()) {
        dragTarget_ = places[static_cast<std::size_t>(dragPosition_)];
    }
    emit translationsChanged();
    // A newer preview takes over from an older one.
    previewDone_ = std::move(done);
    previewTimer_.start(previewMs());
}

void EditableGridState::dragEnded(QPointF topLeft) {
    if (!dragging_) return;
    dragging_ = false;
    // A hover still waiting would otherwise reorder the items after the drop.
    debouncer().cancel(FunctionTag::handleWill);
    const int n = length();
    if (dragPosition_ < 0 || dragPosition_ >= n || dragIndex_ < 0 || dragIndex_ >= n || disposed_) {
        resetDrag();
        return;
    }
    QVariantList next = committed_;
    // Taking out first and then inserting matches `moveInOrder`: A, B, C from 0 to 2 becomes B, C,
    // A. The result goes to `current_` only; `committed_` follows when the settle timer fires.
    const QVariant moved = next.takeAt(dragIndex_);
    next.insert(dragPosition_, moved);
    current_ = next;
    emit snapshotChanged();
    settleFrom_ = topLeft;
    settleTo_ = dragTarget_;
    settling_ = true;
    emit dragChanged();
    emit settlingChanged();
    settleTimer_.start(settleMs());
}

void EditableGridState::remove(int index) {
    if (disposed_ || settling_ || dragging_ || index < 0 || index >= length()) return;
    // Deletions that overlap add up rather than undo one another.
    QVariantList next = pending_ ? *pending_ : committed_;
    // `index` counts in the committed list, while the pending one may be shorter. After removing 1
    // from {0, 1, 2, 3} the order is {0, 2, 3}, so removing 3 takes position 2. An index already
    // removed is not found and changes nothing.
    const auto it = std::find(order_.begin(), order_.end(), index);
    if (it == order_.end()) return;
    next.removeAt(static_cast<qsizetype>(it - order_.begin()));
    order_.erase(it);
    pending_ = next;
    emit orderChanged();
    emit snapshotChanged();
    // A second removal during the preview replaces this callback and restarts the timer, so
    // overlapping removals are committed together.
    runPreview([this] {
        if (disposed_ || !pending_) return;
        // Emptied before the commit, so `snapshot` returns the committed list when its signals
        // arrive.
        QVariantList done = *std::exchange(pending_, std::nullopt);
        commit(done);
        resetDrag();
    });
}

void EditableGridState::handleAdd(const QVariant& item) {
    if (disposed_) return;
    QVariantList next = committed_;
    next.append(item);
    commit(next);
}

void EditableGridState::moveBy(int index, int delta) {
    if (disposed_ || settling_ || dragging_ || pending_ || index < 0 || index >= length()) return;
    // A step past either end stops there: index 1 of 3 with delta 5 goes to 2. The move is
    // committed at once, without a preview.
    const int to = std::clamp(index + delta, 0, length() - 1);
    if (to == index) return;
    QVariantList next = committed_;
    next.move(index, to);
    commit(next);
}

// All fields are updated before the first signal, so a listener finds list, order and shifts of
// equal length. `saved` comes last, once the others have been told.
void EditableGridState::commit(QVariantList items) {
    committed_ = std::move(items);
    current_ = committed_;
    order_.resize(static_cast<std::size_t>(committed_.size()));
    std::iota(order_.begin(), order_.end(), 0);
    translations_.assign(order_.size(), QPointF());
    emit itemsChanged();
    emit snapshotChanged();
    emit orderChanged();
    emit translationsChanged();
    emit saved();
}

void EditableGridState::resetDrag() {
    // Entries without a measurement become empty rectangles, which contain no point, so `itemAt`
    // passes over them until the next `measure`.
    rects_.resize(static_cast<std::size_t>(length()), QRectF());
    translations_.assign(static_cast<std::size_t>(length()), QPointF());
    dragIndex_ = -1;
    dragPosition_ = -1;
    dragSize_ = QSizeF();
    dragTarget_ = QPointF();
    hovered_ = -1;
    emit translationsChanged();
    emit dragChanged();
}

void EditableGridState::dispose() {
    if (disposed_) return;
    disposed_ = true;
    dragging_ = false;
    // At teardown the shared services may already be gone.
    if (auto* shared = ServiceSlot<Debouncer>::get(); shared && hovering())
        shared->cancel(FunctionTag::handleWill);
    previewTimer_.stop();
    settleTimer_.stop();
    // A removal whose preview is still running is dropped here, not committed; the callback holds
    // a bare `this`.
    previewDone_ = nullptr;
    pending_.reset();
    if (settling_) {
        settling_ = false;
    }
}

}  // namespace brisel
