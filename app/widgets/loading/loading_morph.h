#pragma once

// The busy indicator: a filled shape that keeps turning and, step by step,
// springs from one of seven rounded stars and ovals into the next.
// `LoadingMorph` is its clock-free state (advanced by elapsed time) and
// `LoadingShape` the item that draws it while it is shown.

#include "app/theme/motion.h"
#include "app/widgets/empty_state.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace brisel {

class ViewLifecycle;

struct MorphShape {
    double points = 0;
    double innerRadiusRatio = 0;
    double pointRounding = 0;
    double valleyRounding = 0;
    double scaleX = 1;
    double scaleY = 1;
    double squash = 0;
    bool operator==(const MorphShape&) const = default;
};

// The seven shapes in their order of succession.
const std::array<MorphShape, 7>& loadingShapes();
// Field-by-field interpolation of two shapes at p (0..1).
MorphShape lerpShape(const MorphShape& a, const MorphShape& b, double p);

inline constexpr double kLoadingSide = 48.0;
inline constexpr double kLoadingShapeRatio = 38.0 / 48.0;
inline constexpr int kLoadingMinStepMs = 650;
inline constexpr int kLoadingTurnMs = 4666;

class LoadingMorph {
  public:
    LoadingMorph();

    // Moves the clock on by `ms` milliseconds (steps end on the way).
    void advance(double ms);

    int index() const { return index_; }
    double baseRotation() const { return baseRotation_; }
    // The spring's value in the current step (overshoots 1, then settles).
    double morphValue() const;
    // The shown progress: the spring limited to 0..1.
    double progress() const;
    // 0..1 of the full turn every 4666 ms.
    double turn() const { return turnMs_ / kLoadingTurnMs; }
    // Degrees the shape box is turned by.
    double rotation() const;
    MorphShape shape() const;
    // A step lasts this long: the spring's settling, at least 650 ms.
    double stepMs() const { return stepMs_; }
    int steps() const { return steps_; }

  private:
    SpringSolver spring_;
    double stepMs_ = 0;
    double settleMs_ = 0;
    double stepElapsed_ = 0;
    double turnMs_ = 0;
    int index_ = 0;
    double baseRotation_ = 90;
    int steps_ = 0;
};

class LoadingShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The shape's side: 48, made smaller to fit the item (an unbounded
    // size is infinity).
    Q_PROPERTY(double side READ side NOTIFY sideChanged)
    // Whether the clock runs (only while shown).
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
    Q_PROPERTY(int shapeIndex READ shapeIndex NOTIFY stepped)
    Q_PROPERTY(int steps READ steps NOTIFY stepped)
    // A step's length in milliseconds.
    Q_PROPERTY(double stepMs READ stepMs CONSTANT)
  public:
    explicit LoadingShape(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double side() const;
    bool ticking() const { return timer_.isActive(); }
    int shapeIndex() const { return morph_.index(); }
    int steps() const { return morph_.steps(); }
    double stepMs() const { return morph_.stepMs(); }
    const LoadingMorph& morph() const { return morph_; }

    // Moves the clock by hand (tests).
    Q_INVOKABLE void advance(double ms);

    void paint(QPainter* painter) override;

  signals:
    void colorChanged();
    void sideChanged();
    void tickingChanged();
    void stepped();

  protected:
    void componentComplete() override;
    void geometryChange(const QRectF& next, const QRectF& old) override;

  private:
    void sync();
    void tick();

    LoadingMorph morph_;
    QColor color_{Qt::black};
    QTimer timer_;
    QElapsedTimer clock_;
    QPointer<ViewLifecycle> lifecycle_;
};

}  // namespace brisel
