#pragma once

// The geometry of the line and donut charts as plain functions, so the
// drawing items only paint what these compute.

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <vector>

namespace brisel::charts {

// --- Line chart ------------------------------------------------------------

// Maps every point into 0..1 on both axes by the series' own extent; a
// coordinate with no extent (all equal, a single point) becomes 0.
std::vector<QPointF> normalisePoints(const std::vector<QPointF>& points);

// The series shown at progress t: one point per point of `current`, moved
// linearly from the previous series' point of the same index when there is
// one, else the current point itself.
std::vector<QPointF> interpolatePoints(const std::vector<QPointF>& previous,
                                       const std::vector<QPointF>& current, double t);

// Share of the height the line uses (from the top).
inline constexpr double kLineHeightShare = 0.7;
// How far the fill reaches below the box.
inline constexpr double kFillOverhang = 4.0;

// Normalised points placed in a box: (x × W, (1 − y) × 0.7 × H).
std::vector<QPointF> placePoints(const std::vector<QPointF>& normalised, QSizeF size);

// The smooth line through placed points: straight from the first to the
// midpoint path of quadratic curves (each inner point is a control point,
// each midpoint an end), then straight to the last point.
QPainterPath linePath(const std::vector<QPointF>& placed);

// The line closed along (W, H + 4) and (0, H + 4).
QPainterPath fillPath(const QPainterPath& line, QSizeF size);

// --- Donut chart -------------------------------------------------------------

// An item's weight: its value plus one, so a zero still shows.
inline double donutWeight(double value) { return value + 1.0; }
// The logarithmic scale the weights move on: 0 below 0.1, log10(w) + 1 above.
double logTransform(double weight);
// Its inverse: 0 for s ≤ 0, 10^(s − 1) above.
double expTransform(double scaled);

// The weights shown at progress t: the current ones when the lists differ in
// length or the current one is empty, else each moved on the log scale.
std::vector<double> interpolateWeights(const std::vector<double>& old, const std::vector<double>& current,
                                       double t);

struct DonutArc {
    int index = 0;     // the item's index in the weight list
    double start = 0;  // radians, clockwise from the positive x axis (screen coordinates)
    double sweep = 0;  // radians, clockwise
};

struct DonutGeometry {
    QPointF centre;
    double stroke = 0;    // ring width
    double diameter = 0;  // of the ring's centre line
    double gap = 0;       // radians between neighbouring arcs
    std::vector<DonutArc> arcs;
};

// The ring's stroke width for a text scale: 10 × ((scale − 1) × 0.5 + 1).
double donutStroke(double textScale);

// Arcs for the weights in a box; no arcs when the list is empty or the
// weights do not add up to more than 0.
DonutGeometry donutGeometry(const std::vector<double>& weights, QSizeF size, double textScale);

// A size that can be drawn in: non-finite or negative extents become 0 (with
// a warning naming `who`).
QSizeF drawableSize(QSizeF size, const char* who);

}  // namespace brisel::charts
