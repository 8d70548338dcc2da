/*
 * Lays out equal segments, turns presses, drags and key steps into a choice, and publishes the
 * geometry that a view draws from. Changed inputs call polish(), and updatePolish() measures the
 * labels into metrics_, which positions and hit tests read. Pointer events pass an x through
 * indexAt() to a value index, TabGestures updates its highlight and press, and report() emits the
 * chosen value. Indices count values; visualToValue() converts to and from screen order, which
 * differs only when right to left.
 */
#include "app/widgets/tabs/segmented_control.h"

#include "app/theme/motion.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisel {

// The largest label sets the common width, minWidth can raise it, and maxWidth, applied last, wins
// over both. Labels 40 and 60 wide with no minimum give 60 + 20 = 80 each and a total of 2 * 80 +
// 1 = 161; a maxWidth of 101 cuts them to (101 - 1) / 2 = 50.
SegmentMetrics layoutSegments(const std::vector<double>& labelWidths, const std::vector<double>& labelHeights,
                              double minWidth, double maxWidth) {
    SegmentMetrics m;
    const auto n = static_cast<double>(labelWidths.size());
    if (n == 0) return m;
    const double gaps = (n - 1) * kSegmentGap;
    double w = std::max(0.0, (minWidth - gaps) / n);
    for (double lw : labelWidths) w = std::max(w, lw + kSegmentLabelPadding);
    if (std::isfinite(maxWidth)) w = std::min(w, std::max(0.0, (maxWidth - gaps) / n));
    double h = kSegmentMinHeight;
    for (double lh : labelHeights) h = std::max(h, lh);
    m.width = w;
    m.height = h;
    m.total = n * w + gaps;
    return m;
}

int closestSegmentIndex(double x, double segmentWidth, int count) {
    for (int i = 0; i < count; ++i) {
        const double right = i * (segmentWidth + kSegmentGap) + segmentWidth;
        if (right >= x) return i;
    }
    return count - 1;
}

// Measures from the nearest edge or corner, not the centre. For a size of 200 by 40 and an offset
// of (130, 60) the excess is 30 and 40, so 900 + 1600 = 2500, which is still not too far.
bool draggedTooFar(QPointF d, QSizeF size) {
    const double ex = std::max(0.0, std::abs(d.x()) - size.width() / 2);
    const double ey = std::max(0.0, std::abs(d.y()) - size.height() / 2);
    return ex * ex + ey * ey > kTooFarSquared;
}

namespace {

// Critically damped: x(t) = 1 - (1 + w t) e^(-w t), w = sqrt(k / m).
constexpr double kSpringMass = 1.0;
constexpr double kSpringStiffness = 503.551;

// The thumb's spring for the animations (critically damped: zeta exactly 1).
SpringSolver thumbSpring() {
    return SpringSolver(kSpringMass, kSpringStiffness, 2 * std::sqrt(kSpringStiffness * kSpringMass));
}

}  // namespace

// ---------------------------------------------------------------------------

void TabGestures::reset(int count, int groupIndex, std::set<int> disabled) {
    count_ = count;
    group_ = groupIndex;
    highlighted_ = groupIndex;
    pressed_ = -1;
    dragOnThumb_.reset();
    dragOnDisabled_ = false;
    disabled_ = std::move(disabled);
}

bool TabGestures::setGroup(int index) {
    // Stored even during a thumb drag, so end() compares the dropped position with the owner's
    // latest value.
    group_ = index;
    if (isDraggingThumb() || index == highlighted_) return false;
    highlighted_ = index;
    return true;
}

void TabGestures::down(int index) {
    // Decides for the whole gesture whether it moves the thumb or is a plain press; update() and
    // end() branch on it.
    dragOnThumb_ = index == highlighted_;
    dragOnDisabled_ = isDisabled(index);
    if (dragOnDisabled_) return;
    pressed_ = index;
}

void TabGestures::update(int index, bool tooFar) {
    // Over a disabled segment the last press and highlight stay as they were, so a thumb dragged
    // across it waits on the previous one.
    if (dragOnDisabled_ || isDisabled(index)) return;
    if (isDraggingThumb()) {
        pressed_ = index;
        highlighted_ = index;
        return;
    }
    pressed_ = tooFar ? -1 : index;
}

// A thumb dragged from 0 to 2 reports 2, and one brought back to 0 reports nothing. A plain press
// reports the segment still pressed, or nothing after being lifted by distance.
std::optional<int> TabGestures::end() {
    std::optional<int> out;
    if (isDraggingThumb()) {
        if (highlighted_ != group_) out = highlighted_;
    } else if (pressed_ >= 0) {
        highlighted_ = pressed_;
        if (pressed_ != group_) out = pressed_;
    }
    pressed_ = -1;
    dragOnThumb_.reset();
    dragOnDisabled_ = false;
    return out;
}

void TabGestures::cancel() {
    pressed_ = -1;
    dragOnThumb_.reset();
    dragOnDisabled_ = false;
}

std::optional<int> TabGestures::tapUp(int index) {
    if (isDraggingThumb()) return std::nullopt;
    pressed_ = -1;
    if (index < 0 || index == group_ || isDisabled(index)) return std::nullopt;
    return index;
}

// ---------------------------------------------------------------------------

SegmentedControl::SegmentedControl(QQuickItem* parent) : QQuickItem(parent) {}

void SegmentedControl::setValues(const QVariantList& values) {
    if (values == values_) return;
    values_ = values;
    rebuild();
    emit valuesChanged();
}

void SegmentedControl::setLabels(const QStringList& labels) {
    if (labels == labels_) return;
    labels_ = labels;
    polish();
    emit valuesChanged();
}

void SegmentedControl::setGroupValue(const QVariant& value) {
    if (value == groupValue_ && groupValue_.isValid()) return;
    groupValue_ = value;
    if (gestures_.setGroup(indexOfValue(value))) emit stateChanged();
    emit groupValueChanged();
}

void SegmentedControl::setDisabledValues(const QVariantList& values) {
    disabledValues_ = values;
    std::set<int> disabled;
    for (const QVariant& v : values) {
        // Values not in the list are skipped here but kept in disabledValues_, so rebuild() can
        // match them once they appear.
        if (const int i = indexOfValue(v); i >= 0) disabled.insert(i);
    }
    gestures_.setDisabled(std::move(disabled));
    emit valuesChanged();
    emit stateChanged();
}

void SegmentedControl::setPadding(double padding) {
    if (padding == padding_) return;
    padding_ = padding;
    polish();
}

void SegmentedControl::setMinimumWidth(double width) {
    if (width == minimumWidth_) return;
    minimumWidth_ = width;
    polish();
}

void SegmentedControl::setRightToLeft(bool on) {
    if (on == rtl_) return;
    rtl_ = on;
    emit layoutChanged();
    emit stateChanged();
}

int SegmentedControl::indexOfValue(const QVariant& value) const {
    for (qsizetype i = 0; i < values_.size(); ++i) {
        if (values_.at(i) == value) return static_cast<int>(i);
    }
    return -1;
}

// Group and disabled entries are stored as values, so their indices must be looked up again
// whenever the list changes.
void SegmentedControl::rebuild() {
    std::set<int> disabled;
    for (const QVariant& v : disabledValues_) {
        if (const int i = indexOfValue(v); i >= 0) disabled.insert(i);
    }
    gestures_.reset(count(), indexOfValue(groupValue_), std::move(disabled));
    polish();
    emit stateChanged();
}

void SegmentedControl::updatePolish() {
    // Each label at its widest: 13 pixels, weight 600.
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(font);
    std::vector<double> widths, heights;
    for (int i = 0; i < count(); ++i) {
        const QString label = i < labels_.size() ? labels_.at(i) : values_.at(i).toString();
        widths.push_back(std::ceil(fm.horizontalAdvance(label)));
        heights.push_back(std::ceil(fm.height()));
    }
    const double inner = 2 * padding_;
    // Before the item has a width, infinity turns off the upper limit in layoutSegments().
    const double offered = width() > 0 ? width() - inner : std::numeric_limits<double>::infinity();
    const SegmentMetrics next =
        layoutSegments(widths, heights, std::max(0.0, minimumWidth_ - inner), offered);
    const bool changed =
        next.width != metrics_.width || next.height != metrics_.height || next.total != metrics_.total;
    // Stored before the signals, because their listeners read positions computed from metrics_.
    metrics_ = next;
    setImplicitSize(metrics_.total + inner, metrics_.height + inner);
    if (changed) {
        emit layoutChanged();
        emit stateChanged();
    }
}

void SegmentedControl::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) polish();
}

double SegmentedControl::segmentX(int index) const {
    if (index < 0 || index >= count()) return 0;
    // The mirror is its own inverse, so the same call maps value to screen order. Right to left
    // with three values, padding 2 and width 80, index 0 is at place 2: 2 + 2 * 81 = 164.
    const int visual = visualToValue(index);
    return padding_ + visual * (metrics_.width + kSegmentGap);
}

int SegmentedControl::indexAt(double x) const {
    if (count() == 0) return -1;
    return visualToValue(closestSegmentIndex(x - padding_, metrics_.width, count()));
}

QRectF SegmentedControl::thumbRect() const {
    const int h = gestures_.highlighted();
    if (h < 0 || h >= count()) return {};
    return {segmentX(h) - 1, padding_, metrics_.width + 2, metrics_.height};
}

int SegmentedControl::anchorOf(int index) const {
    if (index < 0 || index >= count()) return 0;
    const int visual = visualToValue(index);
    if (visual == 0) return -1;  // also a single segment
    if (visual == count() - 1) return 1;
    return 0;
}

int SegmentedControl::thumbAnchor() const { return anchorOf(gestures_.highlighted()); }

QEasingCurve SegmentedControl::springEasing() const { return thumbSpring().toEasingCurve(); }

int SegmentedControl::springDuration() const {
    return static_cast<int>(std::lround(thumbSpring().settleTime() * 1000));
}

QVariantList SegmentedControl::segmentPositions() const {
    QVariantList out;
    for (int i = 0; i < count(); ++i) out.push_back(segmentX(i));
    return out;
}

QVariantList SegmentedControl::segmentAnchors() const {
    QVariantList out;
    for (int i = 0; i < count(); ++i) out.push_back(anchorOf(i));
    return out;
}

QVariantList SegmentedControl::disabledFlags() const {
    QVariantList out;
    for (int i = 0; i < count(); ++i) out.push_back(gestures_.isDisabled(i));
    return out;
}

void SegmentedControl::report(std::optional<int> index) {
    // Sent before the choice, so views see the finished gesture before the owner answers. Its
    // slots may replace the values, hence the range check afterwards.
    emit stateChanged();
    if (index && *index >= 0 && *index < count()) emit valueChosen(values_.at(*index));
}

void SegmentedControl::dragDown(double x) {
    if (gestures_.isDraggingThumb()) return;
    gestures_.down(indexAt(x));
    emit stateChanged();
}

void SegmentedControl::dragUpdate(double x, double y) {
    const QPointF centre(width() / 2, height() / 2);
    gestures_.update(indexAt(x), draggedTooFar(QPointF(x, y) - centre, size()));
    emit stateChanged();
}

void SegmentedControl::dragEnd() { report(gestures_.end()); }

void SegmentedControl::dragCancel() {
    gestures_.cancel();
    emit stateChanged();
}

void SegmentedControl::tapUp(double x) {
    // The tap won: the drag that began with the press is over.
    const std::optional<int> chosen = gestures_.tapUp(indexAt(x));
    gestures_.cancel();
    report(chosen);
}

void SegmentedControl::step(int delta) {
    if (count() == 0) return;
    const int from = indexOfValue(groupValue_);
    // Steps start from the owner's value, not the highlight. Without one, forward starts at -1 and
    // lands on 0, backward starts at count() and lands on the last.
    int visual = from >= 0 ? visualToValue(from) : (delta > 0 ? -1 : count());
    for (;;) {
        visual += delta;
        if (visual < 0 || visual >= count()) return;
        const int index = visualToValue(visual);
        if (!gestures_.isDisabled(index)) {
            emit valueChosen(values_.at(index));
            return;
        }
    }
}

}  // namespace brisel
