#pragma once

// One running client per user and home folder. The first process holds an
// exclusive lock on the home folder's lock file for its whole life and serves
// a local socket on which later starts hand over the links of their command
// line before they end.

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace brisel {

// What taking the lock found.
enum class LockOutcome {
    acquired,       // this process now holds the lock
    heldByAnother,  // a running client holds it
    failed,         // the file could not be made or opened (see reason)
};

struct LockResult {
    LockOutcome outcome = LockOutcome::failed;
    QString reason;  // why it failed, for the start-up error screen
};

class SingleInstanceLock {
  public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Creates the lock file when missing, opens it for writing (emptying it)
    // and takes an exclusive lock without waiting. A lock left by a process
    // that has ended is free again and is taken. Once acquired, the file
    // stays open and locked until the process ends.
    LockResult acquire(const QString& lockFilePath);
    bool isHeld() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The local socket of the running client: a per-user folder with mode 0700
// (under XDG_RUNTIME_DIR, else the temporary folder) named after the home
// folder, so two homes never share a socket. Fails with a reason when the
// folder exists but belongs to someone else or is open to others.
struct InstanceSocketPath {
    QString path;
    QString error;
};
InstanceSocketPath instanceSocketPath(const QString& homeDir);

// Serves the socket in the first process. Only peers of the same user are
// heard; a message is at most kMaxMessageBytes, a peer that sends more, sends
// something else, or stays silent past the read limit is dropped.
class InstanceServer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxMessageBytes = 64 * 1024;

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on `socketPath` (a leftover socket file is replaced: holding
    // the lock means no other client serves it). Empty on success, else why.
    QString listen(const QString& socketPath);
    void setReadLimit(std::chrono::milliseconds limit) { readLimit_ = limit; }

  signals:
    // The links another start handed over, in their order.
    void linksReceived(const QStringList& links);

  private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    std::chrono::milliseconds readLimit_{5000};
};

// Hands `links` to the running client and waits for its acknowledgement.
// Retries the connection until `timeout` (the first process may still be
// starting). Blocking: used only by a later start before it ends.
bool forwardToRunningInstance(const QString& socketPath, const QStringList& links,
                              std::chrono::milliseconds timeout = std::chrono::seconds(3));

// Wire form of a hand-over: a 32-bit little-endian length and a JSON array of
// texts; a text with a control character makes the message malformed.
// Exposed for tests.
QByteArray encodeInstanceMessage(const QStringList& links);
std::optional<QStringList> decodeInstanceMessage(const QByteArray& payload);

}  // namespace brisel
