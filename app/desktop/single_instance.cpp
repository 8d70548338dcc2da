/*
 * Makes sure one process per home folder runs, and carries the links of later starts to it. A
 * start first tries `SingleInstanceLock::acquire`; the holder then serves the socket through
 * `LinkHandOver`, and a start that finds the lock taken calls `handOverToRunningInstance`. Both
 * sides must derive the same address from `instanceSocketPath`. One connection carries one
 * length-prefixed JSON message and one answer byte, which a refusal follows with its reason. The
 * server lives on its own thread, and its links reach the `LinkHandOver` object by queued signal,
 * where they wait until a receiver is set.
 */
#include "app/desktop/single_instance.h"

#include "app/desktop/link_manager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisel {

namespace {

// Sent alone; on reading it the later start reports its links as delivered.
constexpr char kAck = '\x06';
// Followed by the reason, UTF-8, up to the end of the connection.
constexpr char kRefusal = '\x15';

// Reads the global `errno`, so call it before any other call can change that value.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Makes `path` a folder of this user with mode 0700, or says why it cannot be.
QString ensureSocketFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot create %1: %2").arg(path, errnoText());
    }
    struct stat info {};
    // `lstat` does not follow a symbolic link, so a link at this path fails the folder check below
    // instead of being judged by its target.
    if (::lstat(native.constData(), &info) != 0) {
        return QStringLiteral("cannot read %1: %2").arg(path, errnoText());
    }
    if (!S_ISDIR(info.st_mode)) {
        return QStringLiteral("%1 is not a folder").arg(path);
    }
    if (info.st_uid != ::getuid()) {
        return QStringLiteral("%1 belongs to another user").arg(path);
    }
    // A folder of this user that is open to others is tightened, not rejected: mode 0755 leaves
    // 055 under the mask, so it is set to 0700. Only a failing `chmod` is an error.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        return QStringLiteral("cannot restrict %1: %2").arg(path, errnoText());
    }
    return {};
}

bool peerIsSameUser(QLocalSocket* socket) {
    // The kernel records these credentials for the connection, so they do not depend on anything
    // the peer sends. If they cannot be read, the peer counts as a stranger.
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

// Needs at least four bytes. The lowest byte comes first: 02 01 00 00 gives 2 + 256 = 258. Reading
// through `unsigned char` keeps bytes from 0x80 up from being sign-extended.
quint32 readLength(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    return quint32(data[0]) | (quint32(data[1]) << 8) | (quint32(data[2]) << 16) | (quint32(data[3]) << 24);
}

}  // namespace

SingleInstanceLock::~SingleInstanceLock() {
    // The lock belongs to the process: it is released when the process ends,
    // never earlier, so the descriptor is deliberately left open.
}

LockResult SingleInstanceLock::acquire(const QString& lockFilePath) {
    // A second call must not open the file again: `flock` treats a new descriptor as a rival, so
    // the process would find the lock held by itself.
    if (fd_ >= 0) {
        return {LockOutcome::acquired, {}};
    }
    const QByteArray native = QFile::encodeName(lockFilePath);
    const QString folder = QFileInfo(lockFilePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        return {LockOutcome::failed, QStringLiteral("cannot create the folder %1").arg(folder)};
    }
    // `O_CLOEXEC` keeps programs started from here from inheriting the descriptor, which would
    // hold the lock beyond this process's end. `O_NOFOLLOW` makes the open fail when the file name
    // itself is a symbolic link.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return {LockOutcome::failed, QStringLiteral("cannot open %1: %2").arg(lockFilePath, errnoText())};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because `close` may overwrite `errno`; it is put back below for `errnoText()`.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return {LockOutcome::heldByAnother, {}};
        }
        errno = error;
        return {LockOutcome::failed, QStringLiteral("cannot lock %1: %2").arg(lockFilePath, errnoText())};
    }
    // Emptied only once it is ours: a running client's file is never touched.
    if (::ftruncate(fd, 0) != 0) {
        // An unwritable but lockable file still excludes other clients.
    }
    fd_ = fd;
    return {LockOutcome::acquired, {}};
}

InstanceSocketPath instanceSocketPath(const QString& homeDir) {
    // Normalised first, so that spellings such as "/home/a/" and "/home/a/." lead to the same key
    // and the same socket.
    const QString cleanHome = QDir::cleanPath(QDir(homeDir).absolutePath());
    QString folder;
    if (const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        !base.isEmpty() && QFileInfo(base).isDir()) {
        // Sixteen hex digits, 64 bits of the hash, tell homes apart while keeping the path short
        // enough for the limit below.
        const QString key = QString::fromLatin1(
            QCryptographicHash::hash(cleanHome.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        folder = QStringLiteral("%1/BriselVPN-%2-%3").arg(base).arg(::getuid()).arg(key);
    } else {
        // Without the user's runtime folder, a folder inside the home: a
        // name in the shared temporary folder could be taken first by
        // another user, who would so switch the hand-over off.
        folder = cleanHome + QStringLiteral("/link");
    }
    // The limit is checked in encoded bytes, not characters, and before the folder is made, so a
    // path that is too long leaves nothing on disk.
    const QString path = folder + QStringLiteral("/link.sock");
    // A Unix socket's address holds at most 107 bytes.
    if (QFile::encodeName(path).size() > 107) {
        return {{}, QStringLiteral("the socket's path is too long: ") + path};
    }
    if (QString error = ensureSocketFolder(folder); !error.isEmpty()) {
        return {{}, error};
    }
    return {path, {}};
}

// The length counts the body only. An empty list has the body "[]", so the message is 02 00 00 00
// followed by those two bytes, six in all.
QByteArray encodeInstanceMessage(const QStringList& links) {
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(links)).toJson(QJsonDocument::Compact);
    QByteArray message(4, '\0');
    const auto size = static_cast<quint32>(body.size());
    for (int i = 0; i < 4; ++i) {
        message[i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
    return message + body;
}

// Takes the body without its length. One bad element rejects the whole message, while an empty
// array is valid and gives an empty list.
std::optional<QStringList> decodeInstanceMessage(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QStringList links;
    for (const auto& value : document.array()) {
        // A link with a control character is no link any start sends.
        if (!value.isString() || hasControlCharacters(value.toString())) {
            return std::nullopt;
        }
        links.append(value.toString());
    }
    return links;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() {
    if (server_ != nullptr) {
        // Read before `close()`, which clears the name.
        const QString socketPath = server_->fullServerName();
        server_->close();
        // The per-home folder goes with the socket when nothing else is in it,
        // so homes that are gone leave nothing behind in a shared /tmp.
        if (!socketPath.isEmpty()) {
            // `rmdir` removes only an empty folder, so one with other content stays.
            QDir().rmdir(QFileInfo(socketPath).absolutePath());
        }
    }
}

QString InstanceServer::listen(const QString& socketPath) {
    // Created once, so a repeated call does not connect `accept` twice.
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
    }
    // A socket file left by a process that has ended would make `listen` fail because the address
    // is in use. Call this only while holding the lock, or it would remove the file of a client
    // that is still serving.
    QLocalServer::removeServer(socketPath);
    if (!server_->listen(socketPath)) {
        return QStringLiteral("cannot serve %1: %2").arg(socketPath, server_->errorString());
    }
    return {};
}

void InstanceServer::accept() {
    // One signal may stand for several waiting connections, so all of them are drained.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QPointer<QLocalSocket> guard(socket);
        // Started once on accepting and not extended by arriving data, so the limit covers the
        // whole exchange, and a peer that sends byte by byte gains no time. The guard is needed
        // because the socket may be deleted before the timer fires.
        QTimer::singleShot(readLimit_, this, [guard] {
            if (guard) {
                guard->abort();
                guard->deleteLater();
            }
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before `readyRead` was connected would not be announced again, so
        // they are read here.
        if (socket->bytesAvailable() > 0) {
            read(socket);
        }
    }
}

// Runs each time bytes arrive and returns without consuming any until the message is complete. The
// length is only peeked at, so the next call finds it again: with a length of 2, nothing is taken
// until six bytes are there.
void InstanceServer::read(QLocalSocket* socket) {
    if (socket->property("done").toBool() || socket->bytesAvailable() < 4) {
        return;
    }
    const quint32 size = readLength(socket->peek(4));
    // Checked before waiting for the body, so an oversized announcement is dropped at once: 65536
    // passes, 65537 does not.
    if (size > quint32(kMaxMessageBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(size) + 4) {
        return;
    }
    socket->read(4);
    const std::optional<QStringList> links = decodeInstanceMessage(socket->read(size));
    // Bytes after the first message are ignored from here on; one connection carries one
    // hand-over.
    socket->setProperty("done", true);
    if (!links) {
        socket->abort();
        return;
    }
    if (refusal_) {
        // No length is sent with the reason; closing the connection marks its end.
        socket->write(QByteArray(1, kRefusal) + refusal_->toUtf8().left(kMaxReasonBytes));
        socket->flush();
        socket->disconnectFromServer();
        return;
    }
    // Answered before the signal, so the later start does not wait for whatever the receivers do
    // with the links.
    socket->write(QByteArray(1, kAck));
    socket->flush();
    socket->disconnectFromServer();
    emit linksReceived(*links);
}

void InstanceServer::refuse(const QString& reason) { refusal_ = reason; }

LinkHandOver::LinkHandOver(QObject* parent) : QObject(parent) {
    thread_.setObjectName(QStringLiteral("link hand-over"));
    // Made without a parent, because Qt does not move an object that has one to another thread.
    server_ = new InstanceServer;
    server_->moveToThread(&thread_);
    // Across the threads: queued, so the links reach this object's thread.
    connect(server_, &InstanceServer::linksReceived, this, &LinkHandOver::received);
    thread_.start();
}

LinkHandOver::~LinkHandOver() {
    // The server (and with it the socket and its folder) goes on its own
    // thread, at the latest as that thread ends.
    server_->deleteLater();
    thread_.quit();
    // Needed before `thread_` is destroyed, since Qt aborts the program when a QThread object goes
    // while still running.
    thread_.wait();
}

QString LinkHandOver::listen(const QString& socketPath) {
    QString problem;
    // Blocks until the server's thread has run the call, which is why capturing locals by
    // reference works and `problem` is set afterwards. Calling this from the server's own thread
    // would deadlock.
    QMetaObject::invokeMethod(
        server_, [&] { problem = server_->listen(socketPath); }, Qt::BlockingQueuedConnection);
    listening_ = problem.isEmpty();
    return problem;
}

void LinkHandOver::setReceiver(Receiver receiver) {
    receiver_ = std::move(receiver);
    if (receiver_ && !held_.isEmpty()) {
        // `held_` is emptied before the receiver runs, so a receiver that calls back into this
        // object does not meet the same links again.
        const QStringList links = std::exchange(held_, {});
        receiver_(links);
    }
}

QStringList LinkHandOver::refuse(const QString& reason) {
    // Set before the queued links are delivered below, so that `received` adds them to `held_`
    // instead of passing them on. The flag is not reset, so a receiver set later gets no newly
    // arriving links either.
    refused_ = true;
    receiver_ = nullptr;
    // Once this blocking call returns, the server takes no more links, and those it took earlier
    // are already queued for this object.
    QMetaObject::invokeMethod(
        server_, [&] { server_->refuse(reason); }, Qt::BlockingQueuedConnection);
    // Links the server took before the refusal may still be on their way
    // here: they are counted with the held ones.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return std::exchange(held_, {});
}

void LinkHandOver::received(const QStringList& links) {
    if (receiver_ && !refused_) {
        receiver_(links);
        return;
    }
    held_ += links;
}

HandOverResult handOverToRunningInstance(const QString& socketPath, const QStringList& links,
                                         std::chrono::milliseconds timeout) {
    // One deadline for connecting, writing and waiting for the answer together, not a fresh
    // timeout for each step.
    const QDeadlineTimer deadline(timeout);
    // Never below 1 ms: an expired deadline gives 0, and Qt's wait functions take -1 as no limit.
    const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    const QByteArray message = encodeInstanceMessage(links);
    // The limit applies to the body, hence the 4 taken off for the length. Checking here gives the
    // user a clear message, where the server would just drop the connection.
    if (message.size() - 4 > InstanceServer::kMaxMessageBytes) {
        return {false, QStringLiteral("the links are too long to hand over")};
    }
    const QString silent = QStringLiteral("the running BriselVPN did not answer within %1 s")
                               .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
    // Only a failed connection is retried. Once connected, every path returns, so the links are
    // not sent twice.
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(remaining())) {
            socket.write(message);
            if (!socket.waitForBytesWritten(remaining())) {
                return {false, silent};
            }
            while (socket.bytesAvailable() < 1) {
                if (deadline.hasExpired() || !socket.waitForReadyRead(remaining())) {
                    // A connection still open means no answer came in time; otherwise the other
                    // side ended it.
                    return {false, socket.state() == QLocalSocket::ConnectedState
                                       ? silent
                                       : QStringLiteral("the running BriselVPN closed the connection")};
                }
            }
            const QByteArray answer = socket.read(1);
            if (answer == QByteArray(1, kAck)) {
                return {true, {}};
            }
            if (answer != QByteArray(1, kRefusal)) {
                return {false, QStringLiteral("the running BriselVPN gave an unknown answer")};
            }
            // The reason runs to the end of the connection.
            QByteArray reason;
            // Stops once more than 1024 bytes are in; the surplus is cut off below.
            while (reason.size() <= InstanceServer::kMaxReasonBytes) {
                reason += socket.readAll();
                if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired() ||
                    !socket.waitForReadyRead(remaining())) {
                    // Collects what arrived together with the close, which the loop would
                    // otherwise miss.
                    reason += socket.readAll();
                    break;
                }
            }
            QString text = QString::fromUtf8(reason.left(InstanceServer::kMaxReasonBytes)).trimmed();
            // Shown on a terminal: no control characters from the other side.
            for (QChar& c : text) {
                // Covers 0x00 to 0x1f and 0x7f to 0x9f, so an escape (0x1b) or a line break
                // becomes a space and the reason stays on one line.
                if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) {
                    c = QLatin1Char(' ');
                }
            }
            return {false, text.isEmpty() ? QStringLiteral("the running BriselVPN refused the links") : text};
        }
        if (deadline.hasExpired()) {
            // A socket file that exists points to a client that does not answer; without one,
            // nothing is being served at this path.
            return {false, QFileInfo::exists(socketPath)
                               ? silent
                               : QStringLiteral("the running BriselVPN does not serve %1").arg(socketPath)};
        }
        // The running client may be just between taking the lock and serving
        // the socket.
        QThread::msleep(50);
    }
}

bool forwardToRunningInstance(const QString& socketPath, const QStringList& links,
                              std::chrono::milliseconds timeout) {
    return handOverToRunningInstance(socketPath, links, timeout).delivered;
}

}  // namespace brisel
