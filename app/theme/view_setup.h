#pragma once

// What every engine that shows the client's views needs, in the module, the
// Qt Quick tests, the screenshot renderer and the benchmarks alike.

#include <QString>
#include <QStringList>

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
// back to Noto Sans CJK, in the face of the interface language `localeName`
// (see viewFontFamilies). Call after the application object exists, and
// useViewFontsOf whenever the interface language changes.
void installViewFonts(const QString& localeName = QString());

// The families the application font asks for in the interface language
// `localeName` ("en", "ja", "ru", "zh_CN"): the desktop's face, then the
// Noto CJK face that draws Han characters in that language's forms (the
// Japanese face for Japanese, the Simplified Chinese one for every other
// language), then the colour emoji. Debian's fonts-noto-cjk holds both
// faces in one collection, told apart only by these family names.
QStringList viewFontFamilies(const QString& localeName);
// Makes the application font ask for the families of `localeName`. Text made
// afterwards takes it; the font cache keys on the family list, so no face
// chosen for another language is reused.
void useViewFontsOf(const QString& localeName);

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
