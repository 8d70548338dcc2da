#pragma once

// The timings of the wrappers: the dismissal animations of
// ExternalDismissible (400 ms, each part on the standard curve inside its
// own interval of that time) and the list comparison of ScrollToEndBox.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brisel {

inline constexpr int kDismissDurationMs = 400;

// QML: DismissEffect.Normal (slide right, then collapse), Resize (fade,
// then collapse).
class DismissEffects : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DismissEffect)
    QML_UNCREATABLE("an enumeration")
  public:
    enum Value { Normal, Resize };
    Q_ENUM(Value)
};

// The value of `t` (0..1) inside [begin, end], on the standard curve.
double curvedInterval(double t, double begin, double end);

struct DismissFrame {
    double slide = 0;  // of the item's width, to the right
    double opacity = 1;
    double heightFactor = 1;  // of the item's full height
};
DismissFrame dismissFrame(int effect, double t);

class WrapperRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE int dismissDuration() const { return kDismissDurationMs; }
    Q_INVOKABLE double slide(int effect, double t) const { return dismissFrame(effect, t).slide; }
    Q_INVOKABLE double opacity(int effect, double t) const { return dismissFrame(effect, t).opacity; }
    Q_INVOKABLE double heightFactor(int effect, double t) const {
        return dismissFrame(effect, t).heightFactor;
    }
    // Element by element (a model: its row count and the display texts).
    Q_INVOKABLE bool sameEntries(const QVariant& a, const QVariant& b) const;
};

}  // namespace brisel
