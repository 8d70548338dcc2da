#include "app/widgets/after_frame.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace brisel {

bool afterFrame(QQuickItem* view, QObject* context, std::function<void()> run) {
    QQuickWindow* window = view ? view->window() : nullptr;
    if (window == nullptr || !window->isExposed() || !view->isVisible()) return false;
    // The signal comes from the render thread with a threaded render loop:
    // the queued connection brings the call back to the context's thread.
    QObject::connect(window, &QQuickWindow::afterFrameEnd, context, std::move(run),
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->update();
    return true;
}

}  // namespace brisel
