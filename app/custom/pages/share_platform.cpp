/*
 * Puts a poster's PNG bytes on disk and hands text and files to the desktop. Both writers go
 * through QSaveFile, so a failed write leaves no partial PNG under the final name, and both report
 * failure as an empty path. The shared poster lives in one process-wide temporary folder, so its
 * path holds only until the next write, a removal or the end of the application.
 */
#include "app/custom/pages/share_platform.h"

#include "app/store/global_state.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace brisel {

QString XdgPictureGallery::savePng(const QByteArray& png, const QString& name) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A slash in the name could place the file outside the folder, so it is refused; mkpath also
    // succeeds when the folder already exists.
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || !QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        qWarning().noquote() << "[APP] saving the poster failed:" << file.errorString();
        return {};
    }
    return path;
}

void DesktopShareSheet::share(const QString& text, const QStringList& files) {
    if (!text.isEmpty()) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    }
    if (!files.isEmpty()) {
        GlobalState::instance().openOutside(QUrl::fromLocalFile(QFileInfo(files.front()).absolutePath()));
    }
}

namespace share_platform {
namespace {
std::unique_ptr<QTemporaryDir>& lastFolder() {
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}
}  // namespace

PictureGallery& gallery() {
    static XdgPictureGallery desktop;
    return desktop;
}

ShareSheet& shareSheet() {
    static DesktopShareSheet desktop;
    return desktop;
}

QString writeSharedPoster(const QByteArray& png) {
    static bool hooked = false;
    // Post routines run as the application object is destroyed, so the hook waits until there is
    // one.
    if (!hooked && QCoreApplication::instance()) {
        qAddPostRoutine(removeSharedPosters);
        hooked = true;
    }
    lastFolder().reset();  // removes the previous share's folder
    auto folder =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("brisel_share-XXXXXX")));
    if (!folder->isValid()) return {};
    const QString path = folder->path() + QStringLiteral("/brisel_poster.png");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) return {};
    // The static holder takes the folder only after the commit; on an earlier return the local
    // QTemporaryDir deletes it.
    lastFolder() = std::move(folder);
    return path;
}

void removeSharedPosters() { lastFolder().reset(); }

}  // namespace share_platform

}  // namespace brisel
