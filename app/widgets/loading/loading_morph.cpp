/*
 * Advances and paints a shape that turns while it springs through a cycle of seven outlines.
 * Elapsed milliseconds come from a timer or a manual call and move the step, the shape index and
 * the angles; painting then reads back an interpolated shape and one rotation. The timer runs only
 * while the attached lifecycle reports the item as shown.
 */
#include "app/widgets/loading/loading_morph.h"

#include "app/theme/view_lifecycle.h"

#include <QPainter>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

namespace brisel {

const std::array<MorphShape, 7>& loadingShapes() {
    static const std::array<MorphShape, 7> shapes{{
        {10, 0.78, 0.55, 0.35, 1.0, 1.0, 0},  // ten-pointed soft burst
        {9, 0.86, 0.62, 0.28, 1.0, 1.0, 0},   // nine-lobed cookie
        {5, 0.81, 0.25, 0.0, 1.0, 1.0, 0},    // five-pointed rounded star
        {2, 1.0, 0.5, 0.5, 0.95, 0.52, 1},    // wide pill
        {8, 0.58, 0.52, 0.18, 1.0, 1.0, 0},   // eight-petalled flower
        {4, 0.78, 0.62, 0.28, 1.0, 1.0, 0},   // four-leaf shape
        {2, 1.0, 0.5, 0.5, 0.62, 0.95, 1},    // tall oval
    }};
    return shapes;
}

MorphShape lerpShape(const MorphShape& a, const MorphShape& b, double p) {
    const auto mix = [p](double x, double y) { return x + (y - x) * p; };
    return {mix(a.points, b.points),
            mix(a.innerRadiusRatio, b.innerRadiusRatio),
            mix(a.pointRounding, b.pointRounding),
            mix(a.valleyRounding, b.valleyRounding),
            mix(a.scaleX, b.scaleX),
            mix(a.scaleY, b.scaleY),
            mix(a.squash, b.squash)};
}

// ---------------------------------------------------------------------------
// LoadingMorph

// Mass 1, stiffness 200, damping ratio 0.6, released towards 1 at speed 5.
LoadingMorph::LoadingMorph() : spring_(1, 200, 16.97056274847714, 5) {
    settleMs_ = spring_.settleTime() * 1000.0;
    // The spring has settled before a step ends, so the next step starts from a shape at rest.
    stepMs_ = std::max<double>(kLoadingMinStepMs, settleMs_);
}

void LoadingMorph::advance(double ms) {
    // The negated comparison turns away NaN as well as zero and negative times.
    if (!(ms > 0)) return;
    turnMs_ = std::fmod(turnMs_ + ms, kLoadingTurnMs);
    stepElapsed_ += ms;
    // A long gap can end several steps and the remainder carries over: with a step of 650 ms, 1400
    // ms ends two and leaves 100.
    while (stepElapsed_ >= stepMs_) {
        stepElapsed_ -= stepMs_;
        index_ = (index_ + 1) % 7;
        // Takes over the 90 degrees that progress added in rotation(), so the angle does not jump
        // when progress falls back to 0.
        baseRotation_ = std::fmod(baseRotation_ + 90, 360);
        ++steps_;
    }
}

double LoadingMorph::morphValue() const {
    if (stepElapsed_ >= settleMs_) return 1;  // at rest
    return spring_.position(stepElapsed_ / 1000.0);
}

double LoadingMorph::progress() const { return std::clamp(morphValue(), 0.0, 1.0); }

double LoadingMorph::rotation() const { return 90 * progress() + baseRotation_ + 360 * turn(); }

MorphShape LoadingMorph::shape() const {
    const auto& shapes = loadingShapes();
    return lerpShape(shapes[static_cast<std::size_t>(index_)],
                     shapes[static_cast<std::size_t>((index_ + 1) % 7)], progress());
}

// ---------------------------------------------------------------------------
// LoadingShape

LoadingShape::LoadingShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, &LoadingShape::tick);
}

void LoadingShape::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    update();
    emit colorChanged();
}

double LoadingShape::side() const {
    const auto limit = [](double available) {
        // Infinity passes this test and is cut to kLoadingSide by the minimum below.
        if (std::isnan(available) || available < 0) return 0.0;
        return std::min(kLoadingSide, available);
    };
    return std::min(limit(width()), limit(height()));
}

void LoadingShape::componentComplete() {
    QQuickPaintedItem::componentComplete();
    lifecycle_ = qobject_cast<ViewLifecycle*>(qmlAttachedPropertiesObject<ViewLifecycle>(this, true));
    if (lifecycle_) connect(lifecycle_, &ViewLifecycle::shownChanged, this, &LoadingShape::sync);
    sync();
}

void LoadingShape::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    if (next.size() != old.size()) emit sideChanged();
}

void LoadingShape::sync() {
    const bool run = lifecycle_ && lifecycle_->shown();
    if (run == timer_.isActive()) return;
    if (run) {
        // Restarting here keeps hidden time out of the first tick, so the shape resumes where it
        // stopped.
        clock_.restart();
        timer_.start();
    } else {
        timer_.stop();
    }
    emit tickingChanged();
}

void LoadingShape::tick() { advance(static_cast<double>(clock_.restart())); }

void LoadingShape::advance(double ms) {
    const int before = morph_.steps();
    morph_.advance(ms);
    update();
    // Emitted once even if a long gap ended several steps.
    if (morph_.steps() != before) emit stepped();
}

void LoadingShape::paint(QPainter* painter) {
    const double s = side();
    if (!(s > 0)) return;
    const MorphShape form = morph_.shape();
    const QPointF centre(width() / 2, height() / 2);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Moves the origin to the centre, so the rotation turns the shape about its own middle.
    painter->translate(centre);
    painter->rotate(morph_.rotation());
    // At side 48 the box is 38, so the wide pill measures 38 * 0.95 = 36.1 by 38 * 0.52 = 19.76.
    const double w = s * kLoadingShapeRatio * form.scaleX;
    const double h = s * kLoadingShapeRatio * form.scaleY;
    StarShape star;
    // The interpolated count is fractional between shapes: going from ten points to nine, it is
    // drawn as ten down to 9.5 and as nine below.
    star.points = std::max(2, static_cast<int>(std::lround(form.points)));
    star.innerRadius = form.innerRadiusRatio;
    star.pointRounding = form.pointRounding;
    star.valleyRounding = form.valleyRounding;
    star.squash = form.squash;
    painter->fillPath(roundedStarPath(star, QRectF(-w / 2, -h / 2, w, h)), color_);
}

}  // namespace brisel
