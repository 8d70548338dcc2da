#pragma once

// Joins the rendering pause (`Render`, app/desktop/navigation.h) to a Qt
// Quick window and the views of its engine.
//
// While paused, the engine's `ViewEnvironment.framesAllowed` is false: no
// view counts as shown, so view timers, the busy shapes and indicators and
// the animations bound to either stop, and nothing asks the window for a
// frame. Qt Quick's render loop itself draws nothing for a window that is
// not exposed (the paused window is hidden or minimised); it has no switch
// for the frames of an exposed one. A resume allows frames again and asks
// the window for a new one.

class QQmlEngine;
class QQuickWindow;

namespace brisel {

class Render;

// Binds once, for the lifetime of the three; the current state applies at
// once.
void bindRenderToViews(Render& render, QQuickWindow& window, QQmlEngine& engine);

}  // namespace brisel
