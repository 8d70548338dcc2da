#include "app/common/private_files.h"

#include "app/common/app_path.h"
#include "app/common/utils.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisel {
namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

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
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        throw FileWriteError(
            QStringLiteral("cannot protect the folder %1: %2").arg(folder, systemError()).toStdString());
    }
    QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        QFile::remove(entry.absoluteFilePath());
    }
}

void ensurePrivateFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    if (!QDir().mkpath(folder)) {
        throw FileWriteError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

int createPrivateFile(const QString& path) {
    ensurePrivateFolder(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FileWriteError(QStringLiteral("cannot create %1: %2").arg(path, systemError()).toStdString());
    }
    return fd;
}

namespace {

// Writes all of `bytes` and flushes them to disk; the error text, or empty.
QString writeAllAndSync(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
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
    if (!error.isEmpty()) {
        ::unlink(QFile::encodeName(path).constData());
        throw FileWriteError(QStringLiteral("cannot write %1: %2").arg(path, error).toStdString());
    }
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        throw FileWriteError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    }
    const QString temporary =
        folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".") + utils().id();
    const int fd = createPrivateFile(temporary);
    const QString writeError = writeAllAndSync(fd, bytes);
    ::close(fd);
    if (!writeError.isEmpty() ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = writeError.isEmpty() ? systemError() : writeError;
        ::unlink(QFile::encodeName(temporary).constData());
        throw FileWriteError(QStringLiteral("cannot write %1: %2").arg(path, reason).toStdString());
    }
    syncFolder(folder);
}

}  // namespace brisel
