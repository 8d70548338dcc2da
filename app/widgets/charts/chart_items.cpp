/*
 * Draws the line and donut charts as painted Quick items that animate from their previous data to
 * the new. New data moves the current set into the old one and restarts an animation, which drives
 * a progress value from 0 to 1 and asks for a repaint at each step. Painting derives the
 * in-between shape from both sets and that progress, leaving the geometry to the chart functions.
 * The first data set is shown at once, with progress already at 1.
 */
#include "app/widgets/charts/chart_items.h"

#include "app/widgets/charts/chart_geometry.h"

#include <QPainter>
#include <QPen>
#include <QVariantMap>

#include <cmath>
#include <numbers>

namespace brisel {

namespace {

std::optional<QPointF> pointOf(const QVariant& v) {
    // Maps are kept out of this branch so that their x and y keys are read below. A value that is
    // neither point-like nor a map with both keys gives nothing, and setPoints drops it.
    if (v.canConvert<QPointF>() && v.typeId() != QMetaType::QVariantMap) return v.toPointF();
    const QVariantMap m = v.toMap();
    if (!m.contains(QStringLiteral("x")) || !m.contains(QStringLiteral("y"))) return std::nullopt;
    return QPointF(m.value(QStringLiteral("x")).toDouble(), m.value(QStringLiteral("y")).toDouble());
}

void setUpAnimation(QVariantAnimation& animation, QQuickPaintedItem* item, double& progress) {
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    // The lambda keeps a reference to the item's own progress member; with the item as context,
    // the connection ends when the item is destroyed.
    QObject::connect(&animation, &QVariantAnimation::valueChanged, item,
                     [item, &progress](const QVariant& v) {
                         progress = v.toDouble();
                         item->update();
                     });
}

void restart(QVariantAnimation& animation, int duration, double& progress, QQuickPaintedItem* item) {
    animation.stop();
    // With no duration the animation never starts, so progress has to be set to its end value here
    // for the new data to show.
    if (duration <= 0) {
        progress = 1;
        item->update();
        return;
    }
    progress = 0;
    animation.setDuration(duration);
    animation.start();
    item->update();
}

}  // namespace

// ---------------------------------------------------------------------------
// LineChart

LineChart::LineChart(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setUpAnimation(animation_, this, progress_);
}

void LineChart::setPoints(const QVariantList& points) {
    points_ = points;
    std::vector<QPointF> series;
    series.reserve(static_cast<std::size_t>(points.size()));
    for (const QVariant& v : points) {
        if (auto p = pointOf(v)) series.push_back(*p);
    }
    setSeries(series);
    emit pointsChanged();
}

void LineChart::setSeries(const std::vector<QPointF>& points) {
    std::vector<QPointF> next = charts::normalisePoints(points);
    if (!started_) {
        // The first series shows as it is.
        started_ = true;
        previous_ = next;
        current_ = std::move(next);
        progress_ = 1;
        update();
        return;
    }
    // The outgoing target becomes the start of the next move, even if its own animation had not
    // finished. It must be moved away before current_ is overwritten.
    previous_ = std::move(current_);
    current_ = std::move(next);
    restart(animation_, duration_, progress_, this);
}

void LineChart::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    update();
    emit colorChanged();
}

void LineChart::setDuration(int ms) {
    if (ms == duration_) return;
    // Negative durations are stored as 0, which means no animation. The value is read at the next
    // restart; an animation already running keeps its old one.
    duration_ = std::max(0, ms);
    emit durationChanged();
}

void LineChart::setGradient(bool on) {
    if (on == gradient_) return;
    gradient_ = on;
    update();
    emit gradientChanged();
}

void LineChart::paint(QPainter* painter) {
    ++paintCount_;
    // Counted and signalled before the empty check, so a paint that draws nothing is reported too.
    emit painted();
    if (current_.empty()) return;
    const QSizeF size = charts::drawableSize(QSizeF(width(), height()), "LineChart");
    const auto shown = charts::interpolatePoints(previous_, current_, progress_);
    const QPainterPath line = charts::linePath(charts::placePoints(shown, size));
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (gradient_) {
        // The gradient depends only on size and colour, so it is kept between animation frames and
        // rebuilt when either differs.
        if (!shader_ || shaderSize_ != size || shaderColor_ != color_) {
            // Ends at the bottom edge of the fill path, which lies below the item: for a height of
            // 100 the gradient runs from 0 to 104.
            QLinearGradient g(0, 0, 0, size.height() + charts::kFillOverhang);
            QColor top = color_;
            top.setAlphaF(0.38f);
            QColor bottom = color_;
            bottom.setAlphaF(0.10f);
            g.setColorAt(0, top);
            g.setColorAt(1, bottom);
            shader_ = g;
            shaderSize_ = size;
            shaderColor_ = color_;
        }
        painter->fillPath(charts::fillPath(line, size), QBrush(*shader_));
    }
    // The line is stroked after the fill so that it lies on top of it.
    QPen pen(color_, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(line, pen);
}

// ---------------------------------------------------------------------------
// DonutChart

DonutChart::DonutChart(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setUpAnimation(animation_, this, progress_);
}

std::vector<DonutChart::Entry> DonutChart::entriesOf(const QVariantList& data) {
    std::vector<Entry> out;
    out.reserve(static_cast<std::size_t>(data.size()));
    for (const QVariant& v : data) {
        const QVariantMap m = v.toMap();
        // Every element yields an entry, even one without the expected keys, so indexes match the
        // incoming list. A missing value reads as 0 and gives weight 1.
        out.push_back({charts::donutWeight(m.value(QStringLiteral("value")).toDouble()),
                       m.value(QStringLiteral("color")).value<QColor>()});
    }
    return out;
}

void DonutChart::setItems(const QVariantList& data) {
    const bool first = !started_;
    started_ = true;
    // Has to run before current_ is replaced below. On the first call both sets hold the same
    // data, so there is nothing to move from.
    old_ = first ? entriesOf(data) : current_;
    items_ = data;
    current_ = entriesOf(data);
    if (first) {
        progress_ = 1;
        update();
    } else {
        restart(animation_, duration_, progress_, this);
    }
    emit itemsChanged();
}

void DonutChart::setDuration(int ms) {
    if (ms == duration_) return;
    duration_ = std::max(0, ms);
    emit durationChanged();
}

void DonutChart::setTextScale(double scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (scale == textScale_ || !(scale > 0)) return;
    textScale_ = scale;
    update();
    emit textScaleChanged();
}

std::vector<double> DonutChart::shownWeights() const {
    std::vector<double> a;
    std::vector<double> b;
    for (const Entry& e : old_) a.push_back(e.weight);
    for (const Entry& e : current_) b.push_back(e.weight);
    // The result has as many weights as current_ in every case; when an item was added or removed,
    // the new weights show at once without a move.
    return charts::interpolateWeights(a, b, progress_);
}

void DonutChart::paint(QPainter* painter) {
    ++paintCount_;
    emit painted();
    const QSizeF size = charts::drawableSize(QSizeF(width(), height()), "DonutChart");
    const charts::DonutGeometry g = charts::donutGeometry(shownWeights(), size, textScale_);
    if (g.arcs.empty()) return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF square(g.centre.x() - g.diameter / 2, g.centre.y() - g.diameter / 2, g.diameter, g.diameter);
    constexpr double toDegrees = 180.0 / std::numbers::pi;
    for (const charts::DonutArc& arc : g.arcs) {
        // The arc's index refers to the shown weights, which match current_ one to one, so colours
        // switch to the new data immediately while the sweeps still move.
        QPen pen(current_[static_cast<std::size_t>(arc.index)].color, g.stroke);
        pen.setCapStyle(Qt::RoundCap);
        // Qt counts angles anticlockwise from three o'clock; ours run clockwise.
        QPainterPath path;
        // Negating turns a start of -π/2 into 90 degrees, twelve o'clock in Qt's terms. Moving to
        // the arc's start first keeps arcTo from joining it to the path's origin with a straight
        // line.
        path.arcMoveTo(square, -arc.start * toDegrees);
        path.arcTo(square, -arc.start * toDegrees, -arc.sweep * toDegrees);
        painter->strokePath(path, pen);
    }
}

}  // namespace brisel
