#pragma once

// Motion of the views: named curves as cubic Béziers and one damped-spring
// solver. QML reads the curves through `Motion` and plays springs through a
// `SpringCurve` (a duration and an easing curve that follows the spring).

#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisel {

struct CubicControls {
    double x1, y1, x2, y2;
};

// The control points of a named curve: "ease", "easeIn", "easeOut",
// "easeInOut", "easeInBack", "easeOutBack", "standard" (0.4, 0, 0.2, 1),
// "decelerate" (0, 0, 0.2, 1), "standardDecelerate" (0, 0, 0, 1),
// "linear". Nothing for an unknown name.
std::optional<CubicControls> curveControls(const QString& name);
// The curve as a QEasingCurve of one cubic segment; an unknown name logs a
// warning and gives the linear curve.
QEasingCurve namedCurve(const QString& name);

// A mass on a spring with damping, released at displacement -1 from its rest
// at 1 (so it travels from 0 to 1) with an initial velocity.
class SpringSolver {
  public:
    SpringSolver(double mass, double stiffness, double damping, double velocity = 0);

    double position(double seconds) const;
    double velocity(double seconds) const;
    // The first time from which the position stays within `tolerance` of 1
    // and the speed below `tolerance` × 10 per second (searched in 1 ms steps,
    // at most 10 s).
    double settleTime(double tolerance = 0.001) const;
    // The motion from 0 to its settle time as an easing curve over [0, 1]:
    // a spline of at most kMaxSplineSegments cubic segments ending at (1, 1).
    static constexpr int kMaxSplineSegments = 10;
    QEasingCurve toEasingCurve(int segments = kMaxSplineSegments) const;

  private:
    double mass_, stiffness_, damping_, v0_;
    double omega0_, zeta_;
};

class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // [x1, y1, x2, y2, 1, 1] for an animation's easing.bezierCurve.
    Q_INVOKABLE QVariantList bezier(const QString& name) const;
    Q_INVOKABLE QEasingCurve curve(const QString& name) const { return namedCurve(name); }
    // The value of a named curve at progress t (0..1).
    Q_INVOKABLE double valueAt(const QString& name, double t) const {
        return namedCurve(name).valueForProgress(t);
    }
};

// A spring for an animation: `NumberAnimation { duration:
// spring.duration; easing: spring.easing }`.
class SpringCurve : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double mass READ mass WRITE setMass NOTIFY changed)
    Q_PROPERTY(double stiffness READ stiffness WRITE setStiffness NOTIFY changed)
    Q_PROPERTY(double damping READ damping WRITE setDamping NOTIFY changed)
    Q_PROPERTY(double velocity READ velocity WRITE setVelocity NOTIFY changed)
    Q_PROPERTY(int duration READ duration NOTIFY changed)
    Q_PROPERTY(QEasingCurve easing READ easing NOTIFY changed)
  public:
    using QObject::QObject;
    double mass() const { return mass_; }
    double stiffness() const { return stiffness_; }
    double damping() const { return damping_; }
    double velocity() const { return velocity_; }
    void setMass(double v);
    void setStiffness(double v);
    void setDamping(double v);
    void setVelocity(double v);
    int duration() const;  // milliseconds
    QEasingCurve easing() const;

  signals:
    void changed();

  private:
    SpringSolver solver() const { return SpringSolver(mass_, stiffness_, damping_, velocity_); }
    double mass_ = 1;
    double stiffness_ = 500;
    double damping_ = 30;
    double velocity_ = 0;
};

}  // namespace brisel
