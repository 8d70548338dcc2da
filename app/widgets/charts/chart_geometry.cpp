/*
 * Computes the shapes of both charts from plain numbers, without painting or keeping state. A line
 * series is normalised to the unit square, blended with the previous series, placed in the box and
 * only then turned into a path, so a resize needs no new normalising. Donut weights are blended on
 * a log scale and then shared out as arcs around a ring that fits the box.
 */
#include "app/widgets/charts/chart_geometry.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brisel::charts {

std::vector<QPointF> normalisePoints(const std::vector<QPointF>& points) {
    std::vector<QPointF> out;
    if (points.empty()) return out;
    double minX = points.front().x();
    double maxX = minX;
    double minY = points.front().y();
    double maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const auto scale = [](double v, double lo, double hi) {
        const double r = (v - lo) / (hi - lo);
        // A coordinate without extent divides 0 by 0, and the NaN is turned into 0 here. With
        // extent, the values 10, 20 and 30 become 0, 0.5 and 1.
        return std::isnan(r) ? 0.0 : r;
    };
    out.reserve(points.size());
    for (const QPointF& p : points) out.emplace_back(scale(p.x(), minX, maxX), scale(p.y(), minY, maxY));
    return out;
}

std::vector<QPointF> interpolatePoints(const std::vector<QPointF>& previous,
                                       const std::vector<QPointF>& current, double t) {
    std::vector<QPointF> out;
    out.reserve(current.size());
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (i < previous.size()) {
            const QPointF& a = previous[i];
            const QPointF& b = current[i];
            out.emplace_back(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
        } else {
            out.push_back(current[i]);
        }
    }
    return out;
}

std::vector<QPointF> placePoints(const std::vector<QPointF>& normalised, QSizeF size) {
    std::vector<QPointF> out;
    out.reserve(normalised.size());
    for (const QPointF& p : normalised) {
        // Screen y grows downwards, hence the flip. In a box 100 high, y = 1 lands at 0, y = 0.5
        // at 35 and y = 0 at 70.
        out.emplace_back(p.x() * size.width(), (1.0 - p.y()) * kLineHeightShare * size.height());
    }
    return out;
}

QPainterPath linePath(const std::vector<QPointF>& placed) {
    QPainterPath path;
    if (placed.empty()) return path;
    path.moveTo(placed.front());
    // With four points, the first curve bends towards p1 and ends midway between p1 and p2, the
    // second bends towards p2 and ends midway between p2 and p3, and a straight line reaches p3.
    // Neighbouring curves share their tangent at the midpoint, so no corner shows. Two points skip
    // the loop and give one straight line.
    for (std::size_t i = 1; i + 1 < placed.size(); ++i) {
        const QPointF& c = placed[i];
        const QPointF& next = placed[i + 1];
        path.quadTo(c, (c + next) / 2.0);
    }
    if (placed.size() > 1) path.lineTo(placed.back());
    return path;
}

QPainterPath fillPath(const QPainterPath& line, QSizeF size) {
    QPainterPath fill = line;
    if (fill.elementCount() == 0) return fill;
    fill.lineTo(size.width(), size.height() + kFillOverhang);
    fill.lineTo(0, size.height() + kFillOverhang);
    fill.closeSubpath();
    return fill;
}

double logTransform(double weight) { return weight < 0.1 ? 0.0 : std::log10(weight) + 1.0; }

double expTransform(double scaled) { return scaled <= 0 ? 0.0 : std::pow(10.0, scaled - 1.0); }

std::vector<double> interpolateWeights(const std::vector<double>& old, const std::vector<double>& current,
                                       double t) {
    if (current.empty() || old.size() != current.size()) return current;
    std::vector<double> out;
    out.reserve(current.size());
    for (std::size_t i = 0; i < current.size(); ++i) {
        const double a = logTransform(old[i]);
        const double b = logTransform(current[i]);
        // Moving from 1 to 100, the scaled values are 1 and 3; halfway is 2, which maps back to 10
        // rather than the linear 50.5.
        out.push_back(expTransform(a + (b - a) * t));
    }
    return out;
}

double donutStroke(double textScale) { return 10.0 * ((textScale - 1.0) * 0.5 + 1.0); }

DonutGeometry donutGeometry(const std::vector<double>& weights, QSizeF size, double textScale) {
    DonutGeometry g;
    g.stroke = donutStroke(textScale);
    g.centre = QPointF(size.width() / 2.0, size.height() / 2.0);
    const double radius = std::min(size.width() / 2.0, size.height() / 2.0);
    // The stroke spreads half its width to each side of the centre line, so the ring's outer edge
    // just touches the box. A 100 by 100 box with stroke 10 gives a diameter of 90.
    g.diameter = (radius - g.stroke / 2.0) * 2.0;
    if (g.diameter <= 0) return g;
    // Round caps reach half a stroke beyond each arc end, so two caps touch when the ends are one
    // stroke apart along the chord; the factor 1.2 leaves visible space between them. The cap at
    // 1.0 keeps asin defined when the stroke is wider than the diameter.
    g.gap = 2.0 * std::asin(std::min(1.0, g.stroke / g.diameter)) * 1.2;
    double sum = 0;
    for (double w : weights) sum += w;
    if (weights.empty() || !(sum > 0)) return g;
    const double n = static_cast<double>(weights.size());
    const double shared = 2.0 * std::numbers::pi - n * g.gap;
    // Half a gap past twelve o'clock, so that the gap between the last arc and the first is
    // centred at the top.
    double start = -std::numbers::pi / 2.0 + g.gap / 2.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double sweep = weights[i] / sum * shared;
        // Skips zero weights, and leaves no arcs at all once the gaps alone use up the circle.
        if (!(sweep > 0)) continue;
        g.arcs.push_back({static_cast<int>(i), start, sweep});
        start += sweep + g.gap;
    }
    return g;
}

QSizeF drawableSize(QSizeF size, const char* who) {
    double w = size.width();
    double h = size.height();
    if (!std::isfinite(w) || w < 0 || !std::isfinite(h) || h < 0) {
        qWarning("[APP] %s: unbounded or negative size %gx%g drawn as empty", who, w, h);
        if (!std::isfinite(w) || w < 0) w = 0;
        if (!std::isfinite(h) || h < 0) h = 0;
    }
    return {w, h};
}

}  // namespace brisel::charts
