#pragma once

// The decisions of the reorderable list: how fast it scrolls while a
// dragged row is near one of its edges, and where a keyboard move goes.
// Where a dragged row lands is the row under its centre, which the list
// itself knows (its rows may differ in height).

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brisel {

inline constexpr double kAutoScrollEdge = 48;     // the band at each edge
inline constexpr double kAutoScrollMaxStep = 18;  // pixels per step at the very edge

class ReorderRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // Pixels to scroll per step for a pointer at `y` in a view `height`
    // high: negative in the top band, positive in the bottom band, growing
    // towards the edge (beyond the edge at full speed), 0 elsewhere.
    Q_INVOKABLE double scrollStep(double y, double height) const;
    // Ctrl+Up / Ctrl+Down: the target of a keyboard move, -1 at an end.
    Q_INVOKABLE int keyboardTarget(int current, int delta, int count) const;
};

}  // namespace brisel
