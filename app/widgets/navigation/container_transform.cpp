/*
 * Computes the opacity, easing and rectangle of a container transition as functions of its
 * progress, without keeping any state between calls.
 */
#include "app/widgets/navigation/container_transform.h"

#include "app/theme/motion.h"

#include <algorithm>

namespace brisel {

namespace {

double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// Constant 0 for 0.2, 0 → 1 over 0.2, constant 1 for 0.6; flipped: the
// weights reversed (0.6, 0.2, 0.2).
double sequence(double t, double fadeStart) {
    if (t <= fadeStart) return 0;
    if (t >= fadeStart + 0.2) return 1;
    // Opening at t = 0.3 gives (0.3 - 0.2) / 0.2, about 0.5; flipped, that value is reached at t =
    // 0.7.
    return (t - fadeStart) / 0.2;
}

}  // namespace

double ContainerTransform::pageOpacity(double t, bool flipped) const {
    return sequence(clamp01(t), flipped ? 0.6 : 0.2);
}

double ContainerTransform::curve(double t, bool reversing, bool interrupted) const {
    static const QEasingCurve standard = namedCurve(QStringLiteral("standard"));
    t = clamp01(t);
    // While t falls from 1, the distance already closed follows the forward curve from its
    // beginning.
    if (reversing && !interrupted) return 1.0 - standard.valueForProgress(1.0 - t);
    return standard.valueForProgress(t);
}

QRectF ContainerTransform::rectAt(const QRectF& closed, const QRectF& full, double curved) const {
    const auto lerp = [curved](double a, double b) { return a + (b - a) * curved; };
    return QRectF(lerp(closed.x(), full.x()), lerp(closed.y(), full.y()), lerp(closed.width(), full.width()),
                  lerp(closed.height(), full.height()));
}

}  // namespace brisel
