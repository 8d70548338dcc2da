/*
 * Deletes, writes and copies files, each as a blocking function and as a coroutine that runs the
 * blocking one on a worker thread. The blocking functions report failure by throwing a runtime
 * error that names the action, the path and the reason. On the worker such an error is caught and
 * carried back as text, then thrown again where the coroutine resumes. Copying goes through
 * writing, so both prepare the target's folder in the same way.
 */
#include "app/common/file_ext.h"

#include "app/common/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <optional>
#include <stdexcept>

namespace brisel {
namespace {

[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason) {
    throw std::runtime_error(
        (what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason).toStdString());
}

void makeParent(const QString& path) {
    try {
        // Acts on the folder that holds `path`, not on `path` itself. The absolute form gives a
        // bare file name a parent too: the current folder.
        ensurePrivateFolder(QFileInfo(path).absolutePath());
    } catch (const FileWriteError& error) {
        fail(QStringLiteral("cannot create folder for"), path, QString::fromUtf8(error.what()));
    }
}

// Runs `work` on a worker; a failure comes back as a text, thrown on the
// awaiting thread by throwIfFailed. (Callers await the future as a named
// value: temporaries inside a co_await expression are not safe with GCC 12.)
template <class Work>
QFuture<std::optional<QString>> onWorker(Work work) {
    return QtConcurrent::run([work]() -> std::optional<QString> {
        try {
            work();
            return std::nullopt;
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
}

void throwIfFailed(const std::optional<QString>& error) {
    if (error) {
        throw std::runtime_error(error->toStdString());
    }
}

}  // namespace

void FileSystemEntityExt::safeDeleteNow(const QString& path, bool recursive) {
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone, so the second test lets a
    // dangling link still be deleted. A path with nothing there is a success.
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    // A link to a folder also counts as a folder. Excluding links sends it to the file branch,
    // which removes the link and leaves the target's contents alone.
    if (info.isDir() && !info.isSymLink()) {
        QDir dir(path);
        // Without `recursive`, rmdir refuses a folder that still has entries, and that refusal is
        // thrown as an error.
        const bool ok = recursive ? dir.removeRecursively() : QDir().rmdir(path);
        if (!ok) {
            fail(QStringLiteral("cannot delete"), path, QStringLiteral("folder not removed"));
        }
        return;
    }
    QFile file(path);
    if (!file.remove()) {
        fail(QStringLiteral("cannot delete"), path, file.errorString());
    }
}

QCoro::Task<> FileSystemEntityExt::safeDelete(QString path, bool recursive) {
    // The worker's function holds its own copy of the path, so it does not depend on the
    // coroutine's frame while it runs.
    auto done = onWorker([path, recursive] { safeDeleteNow(path, recursive); });
    throwIfFailed(co_await done);
}

void FileExt::safeWriteNow(const QString& path, const QByteArray& bytes) {
    // The folder must come first, as the write below needs a place to put the file.
    makeParent(path);
    try {
        writeFileAtomically(path, bytes);
    } catch (const FileWriteError& error) {
        fail(QStringLiteral("cannot write"), path, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<QString> FileExt::safeWriteAsBytes(QString path, QByteArray bytes) {
    auto done = onWorker([path, bytes] { safeWriteNow(path, bytes); });
    throwIfFailed(co_await done);
    co_return path;
}

void FileExt::safeCopyNow(const QString& path, const QString& newPath) {
    if (!QFileInfo::exists(path)) {
        safeWriteNow(path, {});
        return;
    }
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read"), path, source.errorString());
    }
    // The source is read whole into memory before the target is touched, so memory use grows with
    // the file's size.
    safeWriteNow(newPath, source.readAll());
}

QCoro::Task<> FileExt::safeCopy(QString path, QString newPath) {
    auto done = onWorker([path, newPath] { safeCopyNow(path, newPath); });
    throwIfFailed(co_await done);
}

}  // namespace brisel
