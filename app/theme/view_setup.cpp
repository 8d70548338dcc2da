#include "app/theme/view_setup.h"

#include <QFont>
#include <QQmlEngine>
#include <QString>

namespace brisel {

void installViewFonts() {
    QFont::insertSubstitution(QStringLiteral("Twemoji"), QStringLiteral("Noto Color Emoji"));
    QFont::insertSubstitution(QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono"));
    QFont::insertSubstitution(QStringLiteral("HarmonyOS"), QStringLiteral("Noto Sans CJK SC"));
    // Text in the default family reaches the CJK and emoji fonts for what
    // the Latin face lacks.
    QFont::insertSubstitutions(QStringLiteral("Sans Serif"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")});
}

void prepareViewEngine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

}  // namespace brisel
