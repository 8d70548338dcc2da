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
class DismissEffect : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an enumeration")
  public:
    enum Value { Normal, Resize };
    Q_ENUM(Value)
};

// The value of `t` (0..1) inside [begin, end], on the standard curve.
double curvedInterval(double t, double begin, double end);

class WrapperRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE int dismissDuration() const { return kDismissDurationMs; }
    // A dismissal of `effect` at `t` (0..1 of its time): how far the item
    // has slid right (of its width), its opacity, and how much of its full
    // height it keeps.
    Q_INVOKABLE double slide(int effect, double t) const;
    Q_INVOKABLE double opacity(int effect, double t) const;
    Q_INVOKABLE double heightFactor(int effect, double t) const;
    // Element by element (a model: its row count and the display texts).
    Q_INVOKABLE bool sameEntries(const QVariant& a, const QVariant& b) const;
};

}  // namespace brisel
