/*
 * Supplies easing curves from two sources: a constant table of named cubic Béziers, and the
 * closed-form motion of a damped spring. For a spring, the solver first finds when the motion has
 * settled, then samples position and velocity up to that time and fits a spline through them.
 * SpringCurve builds a fresh solver from its current values on each read, so its duration and its
 * easing describe the same motion only when both are read after the last parameter change.
 */
#include "app/theme/motion.h"

#include <QDebug>
#include <QPointF>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace brisel {

namespace {

struct NamedCurve {
    std::string_view name;
    CubicControls controls;
};

// The x values stay within 0 to 1, so each time has one progress value. The y values may leave
// that range: easeInBack dips below 0 through -0.28, and easeOutBack passes 1 through 1.275.
constexpr std::array kCurves{
    NamedCurve{"linear", {0.0, 0.0, 1.0, 1.0}},
    NamedCurve{"ease", {0.25, 0.1, 0.25, 1.0}},
    NamedCurve{"easeIn", {0.42, 0.0, 1.0, 1.0}},
    NamedCurve{"easeOut", {0.0, 0.0, 0.58, 1.0}},
    NamedCurve{"easeInOut", {0.42, 0.0, 0.58, 1.0}},
    NamedCurve{"easeInBack", {0.6, -0.28, 0.735, 0.045}},
    NamedCurve{"easeOutBack", {0.175, 0.885, 0.32, 1.275}},
    NamedCurve{"standard", {0.4, 0.0, 0.2, 1.0}},
    NamedCurve{"decelerate", {0.0, 0.0, 0.2, 1.0}},
    NamedCurve{"standardDecelerate", {0.0, 0.0, 0.0, 1.0}},
};

}  // namespace

// Leaves the fallback to the caller: namedCurve() warns before it goes linear, while
// Motion::bezier() does so silently.
std::optional<CubicControls> curveControls(const QString& name) {
    const QByteArray latin = name.toLatin1();
    const std::string_view key(latin.constData(), static_cast<size_t>(latin.size()));
    for (const NamedCurve& c : kCurves) {
        if (c.name == key) return c.controls;
    }
    return std::nullopt;
}

QEasingCurve namedCurve(const QString& name) {
    const auto controls = curveControls(name);
    if (!controls) {
        qWarning().noquote() << "[APP] unknown curve:" << name;
        return QEasingCurve(QEasingCurve::Linear);
    }
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The spline starts at (0, 0) implicitly, so one segment ending at (1, 1) is the whole curve.
    curve.addCubicBezierSegment(QPointF(controls->x1, controls->y1), QPointF(controls->x2, controls->y2),
                                QPointF(1, 1));
    return curve;
}

QVariantList Motion::bezier(const QString& name) const {
    const auto c = curveControls(name).value_or(CubicControls{0, 0, 1, 1});
    return {c.x1, c.y1, c.x2, c.y2, 1.0, 1.0};
}

// ---------------------------------------------------------------------------

SpringSolver::SpringSolver(double mass, double stiffness, double damping, double velocity)
    : mass_(std::max(mass, 1e-6)),
      stiffness_(std::max(stiffness, 1e-6)),
      damping_(std::max(damping, 0.0)),
      v0_(velocity) {
    // The lower bounds on mass and stiffness keep this division and the roots finite.
    omega0_ = std::sqrt(stiffness_ / mass_);
    // The damping ratio selects the formula. Mass 1, stiffness 500 and damping 30 give 30 / (2 ×
    // 22.36) ≈ 0.67, which is below 1, so the spring overshoots and swings.
    zeta_ = damping_ / (2 * std::sqrt(stiffness_ * mass_));
}

// The displacement from rest, x(t), starts at -1 with velocity v0; the
// position is 1 + x(t).
double SpringSolver::position(double t) const {
    const double x0 = -1;
    const double w = omega0_;
    if (zeta_ < 1) {
        const double wd = w * std::sqrt(1 - zeta_ * zeta_);
        const double a = x0;
        // Chosen so that the derivative at time 0 equals v0_; the cosine term alone sets the start
        // at -1.
        const double b = (v0_ + zeta_ * w * x0) / wd;
        return 1 + std::exp(-zeta_ * w * t) * (a * std::cos(wd * t) + b * std::sin(wd * t));
    }
    // Needs its own formula because both neighbours would divide by zero here: wd and r2 - r1 are
    // 0 at a ratio of 1. Mass 1, stiffness 100 and damping 20 land on it exactly.
    if (zeta_ == 1) {
        return 1 + std::exp(-w * t) * (x0 + (v0_ + w * x0) * t);
    }
    const double s = w * std::sqrt(zeta_ * zeta_ - 1);
    const double r1 = -zeta_ * w + s;
    const double r2 = -zeta_ * w - s;
    // c1 and c2 solve c1 + c2 = -1 and c1·r1 + c2·r2 = v0_, the state at release.
    const double c2 = (v0_ - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return 1 + c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

// The time derivative of position(), branch by branch, with the same constants worked out again. A
// change to one method must be mirrored in the other, or the fitted spline gets wrong slopes.
double SpringSolver::velocity(double t) const {
    const double x0 = -1;
    const double w = omega0_;
    if (zeta_ < 1) {
        const double wd = w * std::sqrt(1 - zeta_ * zeta_);
        const double a = x0;
        const double b = (v0_ + zeta_ * w * x0) / wd;
        const double e = std::exp(-zeta_ * w * t);
        return e * ((-zeta_ * w) * (a * std::cos(wd * t) + b * std::sin(wd * t)) +
                    (-a * wd * std::sin(wd * t) + b * wd * std::cos(wd * t)));
    }
    if (zeta_ == 1) {
        const double c = v0_ + w * x0;
        return std::exp(-w * t) * (c - w * (x0 + c * t));
    }
    const double s = w * std::sqrt(zeta_ * zeta_ - 1);
    const double r1 = -zeta_ * w + s;
    const double r2 = -zeta_ * w - s;
    const double c2 = (v0_ - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
}

double SpringSolver::settleTime(double tolerance) const {
    double lastUnsettled = 0;
    // Scans the full range without stopping early, because a swinging spring can pass through 1
    // and leave the tolerance again. If 0.412 s is the last unsettled sample, the result is 0.413
    // s.
    for (int ms = 0; ms <= 10000; ++ms) {
        const double t = ms / 1000.0;
        if (std::abs(position(t) - 1) > tolerance || std::abs(velocity(t)) > tolerance * 10)
            lastUnsettled = t;
    }
    return std::min(10.0, lastUnsettled + 0.001);
}

QEasingCurve SpringSolver::toEasingCurve(int segments) const {
    const double total = settleTime();
    // Qt 6.4's spline easing keeps its segments in buffers of ten: an
    // eleventh is written past their end (heap corruption that crashes now
    // and then, far from here). Ten cubic Hermite segments follow a spring
    // closely when they are short where it moves fast: the boundaries lie at
    // (i / n)², dense at the start, wide in the decaying tail.
    segments = std::clamp(segments, 1, kMaxSplineSegments);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // With ten segments the boundaries are 0, 0.01, 0.04 and so on up to 0.81 and 1, so the last
    // segment alone covers 19% of the time.
    const auto boundary = [segments](int i) {
        if (i >= segments) return 1.0;
        const double f = static_cast<double>(i) / segments;
        return f * f;
    };
    for (int i = 0; i < segments; ++i) {
        const double u0 = boundary(i);
        const double u1 = boundary(i + 1);
        const double du = u1 - u0;
        const double p0 = i == 0 ? 0.0 : position(u0 * total);
        // At the settle time the spring is only within tolerance of 1, so the end is pinned to
        // land exactly on the target.
        const double p1 = i + 1 == segments ? 1.0 : position(u1 * total);
        // Velocities per unit of normalised time; Hermite to Bézier. The
        // control points' x stay inside [u0, u1], so x keeps rising.
        const double m0 = velocity(u0 * total) * total;
        // A zero slope lets the curve arrive at rest.
        const double m1 = i + 1 == segments ? 0.0 : velocity(u1 * total) * total;
        curve.addCubicBezierSegment(QPointF(u0 + du / 3, p0 + m0 * du / 3),
                                    QPointF(u1 - du / 3, p1 - m1 * du / 3), QPointF(u1, p1));
    }
    return curve;
}

// ---------------------------------------------------------------------------

void SpringCurve::setMass(double v) {
    // An equal value must not signal, as changed() also makes bindings read duration and easing
    // again. The value is stored as given; the solver applies its lower bounds to its own copy.
    if (v == mass_) return;
    mass_ = v;
    emit changed();
}

void SpringCurve::setStiffness(double v) {
    if (v == stiffness_) return;
    stiffness_ = v;
    emit changed();
}

void SpringCurve::setDamping(double v) {
    if (v == damping_) return;
    damping_ = v;
    emit changed();
}

void SpringCurve::setVelocity(double v) {
    if (v == velocity_) return;
    velocity_ = v;
    emit changed();
}

// Rounds, since a product such as 0.413 × 1000 may fall just under the whole number. Each read
// repeats the settle scan.
int SpringCurve::duration() const { return static_cast<int>(std::lround(solver().settleTime() * 1000)); }

QEasingCurve SpringCurve::easing() const { return solver().toEasingCurve(); }

}  // namespace brisel
