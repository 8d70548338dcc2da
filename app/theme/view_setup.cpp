#include "app/theme/view_setup.h"

#include <QFont>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>
#include <QUrl>

namespace brisel {
namespace {

// Lets go of every picture an item of the tree shows.
void dropPictures(QQuickItem* item) {
    if (item->inherits("QQuickImageBase")) {
        item->setProperty("source", QUrl());
    }
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        dropPictures(child);
    }
}

}  // namespace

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

void releaseViewScene(QQuickWindow& window) {
    if (window.contentItem() == nullptr) {
        return;
    }
    dropPictures(window.contentItem());
    window.releaseResources();
    const QSGRendererInterface* renderer = window.rendererInterface();
    if (renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software) {
        window.grabWindow();
    }
}

}  // namespace brisel
