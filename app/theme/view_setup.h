#pragma once

// What every engine that shows the client's views needs, in the module, the
// Qt Quick tests, the screenshot renderer and the benchmarks alike.

class QQmlEngine;

namespace brisel {

// The family names the views ask for, mapped onto the Debian fonts:
// "Twemoji" to Noto Color Emoji, "JetBrainsMono" to JetBrains Mono,
// "HarmonyOS" to Noto Sans CJK SC; Chinese, Japanese and Korean text falls
// back to Noto Sans CJK. Call once after the application object exists.
void installViewFonts();

// The QML modules of the tree are compiled in under qrc:/qt/qml.
void prepareViewEngine(QQmlEngine& engine);

}  // namespace brisel
