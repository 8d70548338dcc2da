#pragma once

// Work that must not delay the frame it was asked in: run it once the frame
// under way in a view's window has ended.

#include <functional>

class QObject;
class QQuickItem;

namespace brisel {

// Asks `view`'s window for a frame and calls `run` on `context`'s thread,
// queued, once that frame has ended; nothing is called when `context` goes
// first. Answers false, and calls nothing, when `view` is not shown in an
// exposed window: no frame will come, and the caller runs the work itself.
bool afterFrame(QQuickItem* view, QObject* context, std::function<void()> run);

}  // namespace brisel
