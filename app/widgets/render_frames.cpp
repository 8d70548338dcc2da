/*
 * Copies the present pause state into the engine's view environment, then forwards later changes
 * inverted: paused means no frames.
 */
#include "app/widgets/render_frames.h"

#include "app/desktop/navigation.h"
#include "app/theme/view_lifecycle.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace brisel {

void bindRenderToViews(Render& render, QQuickWindow& window, QQmlEngine& engine) {
    render.setWindow(&window);
    ViewEnvironment* environment = ViewEnvironment::of(&engine);
    if (environment == nullptr) {
        return;
    }
    environment->setFramesAllowed(!render.isPaused());
    // With the environment as context object, the connection ends with it, so the captured raw
    // pointer is not used afterwards.
    QObject::connect(&render, &Render::pausedChanged, environment,
                     [environment](bool paused) { environment->setFramesAllowed(!paused); });
}

}  // namespace brisel
