/*
 * Creates folders and files that only their owner can open, and replaces files so that a reader
 * sees either the old content or the new. The write functions pass through createPrivateFile,
 * which makes a new file with mode 0600; the atomic ones fill such a file under a temporary name
 * and then rename it. Failures are thrown as FileWriteError, with the system's error text added
 * where it is at hand.
 */
#include "app/common/private_files.h"

#include "app/common/app_path.h"
#include "app/common/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisel {
namespace {

// Reads errno, so it has to run before another system call can overwrite it; the write helpers
// therefore return the text, and their callers close the file afterwards.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A rename is recorded in the folder, so the folder itself must be flushed for the new name to
// survive a power loss. This is best effort: by then the file is in place, and a failure here is
// not reported.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void preparePrivateTempDir() { preparePrivateTempDir(appPath().privateTempDirPath()); }

void preparePrivateTempDir(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        throw FileWriteError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    }
    // mkpath leaves a folder that already exists as it is, so the mode is set in either case.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        throw FileWriteError(
            QStringLiteral("cannot protect the folder %1: %2").arg(folder, systemError()).toStdString());
    }
    QDir dir(folder);
    // Folders are not in the filter, so subfolders and their content stay. Hidden and System add
    // dot files and special entries such as broken links.
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        QFile::remove(entry.absoluteFilePath());
    }
}

void ensurePrivateFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(clean).isDir()) {
        return;
    }
    // Every missing level is made here with mode 0700, so none of them is
    // wider whatever the umask.
    QStringList missing;
    // Walks upwards to the first existing folder, putting each missing level in front so that
    // parents are made first. With only "/a" present, "/a/b/c" gives "/a/b", then "/a/b/c".
    for (QString level = clean; !QFileInfo(level).isDir(); level = QFileInfo(level).absolutePath()) {
        missing.prepend(level);
        // The root is its own parent; without this stop the loop would not end if the root could
        // not be seen as a folder.
        if (QFileInfo(level).absolutePath() == level) {
            break;
        }
    }
    for (const QString& level : missing) {
        // EEXIST is accepted because another thread or process may have made the level in the
        // meantime. It is also reported when a plain file has that name, which the test after the
        // loop catches.
        if (::mkdir(QFile::encodeName(level).constData(), 0700) != 0 && errno != EEXIST) {
            throw FileWriteError(
                QStringLiteral("cannot create the folder %1: %2").arg(level, systemError()).toStdString());
        }
    }
    if (!QFileInfo(clean).isDir()) {
        throw FileWriteError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    }
}

// Holds for the whole process and for files and folders made from now on; existing ones keep their
// mode.
void keepNewFilesPrivate() { ::umask(077); }

void preparePrivateHome(const QString& home) {
    ensurePrivateFolder(home);
    // ensurePrivateFolder does not touch the mode of a folder that already exists, so it is
    // narrowed here.
    if (::chmod(QFile::encodeName(home).constData(), 0700) != 0) {
        throw FileWriteError(
            QStringLiteral("cannot protect the folder %1: %2").arg(home, systemError()).toStdString());
    }
}

// The caller owns the returned descriptor and must close it. O_EXCL makes the call fail if the
// name is taken, even by a link, so an existing file is never opened or shortened.
int createPrivateFile(const QString& path) {
    ensurePrivateFolder(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FileWriteError(QStringLiteral("cannot create %1: %2").arg(path, systemError()).toStdString());
    }
    return fd;
}

namespace {

// Writes all of `bytes`; the error text, or empty.
QString writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was accepted. EINTR
        // means that a signal came before anything was written, and the same bytes are tried
        // again.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemError();
        }
        data += written;
        left -= written;
    }
    return QString();
}

// Writes all of `bytes` and flushes them to disk; the error text, or empty.
QString writeAllAndSync(int fd, const QByteArray& bytes) {
    if (QString error = writeAll(fd, bytes); !error.isEmpty()) {
        return error;
    }
    if (::fsync(fd) != 0) {
        return systemError();
    }
    return QString();
}

}  // namespace

void writePrivateFile(const QString& path, const QByteArray& bytes) {
    const int fd = createPrivateFile(path);
    const QString error = writeAllAndSync(fd, bytes);
    ::close(fd);
    // createPrivateFile only succeeds for a new name, so the partial file removed here is the one
    // made by this call.
    if (!error.isEmpty()) {
        ::unlink(QFile::encodeName(path).constData());
        throw FileWriteError(QStringLiteral("cannot write %1: %2").arg(path, error).toStdString());
    }
}

namespace {

// Makes a new exclusive 0600 file beside `path`, lets `fill` write it (the
// error text, or empty), flushes it and renames it over `path`; the folder is
// synced. On failure the new file is removed and `path` is untouched.
template <class Fill>
void replaceAtomically(const QString& path, Fill fill) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // Missing folders made here follow the umask; createPrivateFile then finds them present and
    // makes none itself.
    if (!QDir().mkpath(folder)) {
        throw FileWriteError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    }
    // The temporary name lies in the target's folder because rename works only within one file
    // system.
    const QString temporary =
        folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".") + utils().id();
    const int fd = createPrivateFile(temporary);
    QString error = fill(fd);
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (error.isEmpty() && ::fsync(fd) != 0) {
        error = systemError();
    }
    ::close(fd);
    if (error.isEmpty() &&
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        error = systemError();
    }
    if (!error.isEmpty()) {
        ::unlink(QFile::encodeName(temporary).constData());
        throw FileWriteError(QStringLiteral("cannot write %1: %2").arg(path, error).toStdString());
    }
    syncFolder(folder);
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    // Uses writeAll without its own flush, since replaceAtomically flushes after the fill.
    replaceAtomically(path, [&bytes](int fd) { return writeAll(fd, bytes); });
}

void copyFileAtomically(const QString& from, const QString& to) {
    // The source is opened first, so an unreadable source leaves the target and its folder
    // untouched.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        throw FileWriteError(
            QStringLiteral("cannot read %1: %2").arg(from, source.errorString()).toStdString());
    }
    replaceAtomically(to, [&source, &from](int fd) -> QString {
        constexpr qint64 kChunk = 1 << 20;
        while (true) {
            const QByteArray chunk = source.read(kChunk);
            // An empty chunk means either the end of the file or a failed read; only error() tells
            // them apart. Without that test a read error would put a shortened copy in place.
            // Reading in pieces of 1 MiB keeps memory use independent of the file size.
            if (chunk.isEmpty()) {
                if (source.error() != QFileDevice::NoError) {
                    return from + QStringLiteral(": ") + source.errorString();
                }
                return QString();
            }
            if (const QString error = writeAll(fd, chunk); !error.isEmpty()) {
                return error;
            }
        }
    });
}

}  // namespace brisel
