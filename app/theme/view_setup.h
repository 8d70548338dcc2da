#pragma once

// What every engine that shows the client's views needs, in the module, the
// Qt Quick tests, the screenshot renderer and the benchmarks alike.

class QQmlEngine;
class QQuickWindow;

namespace brisel {

// Call before the application object: a window's next frame starts as soon
// as the event loop is free after a change, rather than after Qt's default
// 5 ms of idle time per update request (X11 and the offscreen platform have
// no frame clock of the display's to drive requests). Frames are still
// paced by the render thread, which takes a sync only once the previous
// frame is drawn. A value already in the environment is kept.
void prepareViewProcess();

// The family names the views ask for, mapped onto the Debian fonts:
// "Twemoji" to Noto Color Emoji, "JetBrainsMono" to JetBrains Mono,
// "HarmonyOS" to Noto Sans CJK SC; Chinese, Japanese and Korean text falls
// back to Noto Sans CJK. Call once after the application object exists.
void installViewFonts();

// The QML modules of the tree are compiled in under qrc:/qt/qml.
void prepareViewEngine(QQmlEngine& engine);

// Lets a window's scene go while the window still exists: its items (those
// of closed popups too) let go of their pictures, the cached pixmaps are
// purged and, on the software scene graph, one last frame is synced. That
// scene graph frees the texture of a picture only in a frame synced after
// the picture's pixmap is gone, and the window's own teardown frees none, so
// without this the textures and their images outlive the window. Call it
// just before a window that showed pictures goes.
void releaseViewScene(QQuickWindow& window);

}  // namespace brisel
