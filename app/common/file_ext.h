#pragma once

// File writes that do not care whether the folders exist yet. Each runs on a
// background worker and reports a failure to the awaiting coroutine as
// std::runtime_error. Writes are atomic: a temporary file in the same folder,
// then a rename.

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace brisel {

struct FileSystemEntityExt {
    // Deletes the file or folder when it exists (a folder with its content
    // only when `recursive`); nothing when it does not exist.
    static QCoro::Task<> safeDelete(QString path, bool recursive = false);
    static void safeDeleteNow(const QString& path, bool recursive = false);
};

struct FileExt {
    // Creates the file and its missing folders, then writes all of `bytes`.
    static QCoro::Task<QString> safeWriteAsBytes(QString path, QByteArray bytes);
    // When `path` exists, copies it over `newPath` (creating its folders);
    // when it does not, creates `path` empty and copies nothing.
    static QCoro::Task<> safeCopy(QString path, QString newPath);

    // The same, on the calling thread.
    static void safeWriteNow(const QString& path, const QByteArray& bytes);
    static void safeCopyNow(const QString& path, const QString& newPath);
};

}  // namespace brisel
