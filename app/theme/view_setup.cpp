#include "app/theme/view_setup.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QString>
#include <QUrl>

namespace brisel {
namespace {

// Lets go of every picture the object and what it holds show: its visual
// children and its object children alike, so that the items of a closed
// popup (no longer in the window's item tree, still its popup's children)
// let go of theirs too.
void dropPictures(QObject* object, QSet<QObject*>& seen) {
    if (seen.contains(object)) {
        return;
    }
    seen.insert(object);
    if (object->inherits("QQuickImageBase")) {
        object->setProperty("source", QUrl());
    }
    const QObjectList children = object->children();
    for (QObject* child : children) {
        dropPictures(child, seen);
    }
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        const QList<QQuickItem*> childItems = item->childItems();
        for (QQuickItem* child : childItems) {
            dropPictures(child, seen);
        }
    }
}

// The desktop's own face for Latin and Cyrillic text: the application
// font's first family, which the language's families only ever follow.
QString desktopFamily() {
    const QFont font = QGuiApplication::font();
    const QStringList families = font.families();
    return families.isEmpty() ? font.family() : families.front();
}

}  // namespace

void prepareViewProcess() {
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

void installViewFonts(const QString& localeName) {
    QFont::insertSubstitution(QStringLiteral("Twemoji"), QStringLiteral("Noto Color Emoji"));
    QFont::insertSubstitution(QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono"));
    QFont::insertSubstitution(QStringLiteral("HarmonyOS"), QStringLiteral("Noto Sans CJK SC"));
    // Text in the default family reaches the CJK and emoji fonts for what
    // the Latin face lacks.
    QFont::insertSubstitutions(QStringLiteral("Sans Serif"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")});
    useViewFontsOf(localeName);
}

QStringList viewFontFamilies(const QString& localeName) {
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    const QString cjk = language == QLatin1String("ja") ? QStringLiteral("Noto Sans CJK JP")
                                                        : QStringLiteral("Noto Sans CJK SC");
    return {desktopFamily(), cjk, QStringLiteral("Noto Color Emoji")};
}

void useViewFontsOf(const QString& localeName) {
    QFont font = QGuiApplication::font();
    const QStringList families = viewFontFamilies(localeName);
    if (font.families() == families) return;
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

void prepareViewEngine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

void releaseViewScene(QQuickWindow& window) {
    if (window.contentItem() == nullptr) {
        return;
    }
    QSet<QObject*> seen;
    dropPictures(&window, seen);
    dropPictures(window.contentItem(), seen);
    window.releaseResources();
    const QSGRendererInterface* renderer = window.rendererInterface();
    if (renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software) {
        window.grabWindow();
    }
}

}  // namespace brisel
