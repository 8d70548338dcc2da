#pragma once

// One running client per user and home folder. The first process holds an
// exclusive lock on the home folder's lock file for its whole life and serves
// a local socket on which later starts hand over the links of their command
// line before they end.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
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
// something else, or stays silent past the read limit is dropped. A good
// message is acknowledged as soon as it is read, or, once `refuse` was
// called, answered with the refusal's reason and not passed on.
class InstanceServer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxMessageBytes = 64 * 1024;
    // The longest reason a refusal carries.
    static constexpr int kMaxReasonBytes = 1024;

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on `socketPath` (a leftover socket file is replaced: holding
    // the lock means no other client serves it). Empty on success, else why.
    QString listen(const QString& socketPath);
    void setReadLimit(std::chrono::milliseconds limit) { readLimit_ = limit; }
    // From now on every hand-over is answered with `reason` (a text for the
    // user of the later start) instead of being taken.
    void refuse(const QString& reason);

  signals:
    // The links another start handed over, in their order.
    void linksReceived(const QStringList& links);

  private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    std::chrono::milliseconds readLimit_{5000};
    std::optional<QString> refusal_;
};

// The first process's side of the hand-over, from the moment it holds the
// lock: the socket is served on a thread of its own, so a later start is
// answered at once however long this start's own work keeps its thread
// busy. The links are held until a receiver is set, then handed to it on
// the thread that made this object, in their order.
class LinkHandOver : public QObject {
    Q_OBJECT
  public:
    using Receiver = std::function<void(const QStringList& links)>;

    explicit LinkHandOver(QObject* parent = nullptr);
    ~LinkHandOver() override;
    LinkHandOver(const LinkHandOver&) = delete;
    LinkHandOver& operator=(const LinkHandOver&) = delete;

    // Serves `socketPath` (see InstanceServer::listen). Empty on success,
    // else why.
    QString listen(const QString& socketPath);
    bool isListening() const { return listening_; }

    // Hands the links held so far to `receiver` at once, later ones as they
    // arrive; an empty receiver holds them again.
    void setReceiver(Receiver receiver);
    // This start cannot take links any more (it failed): later starts are
    // told `reason`. Answers the links taken before that nobody received.
    QStringList refuse(const QString& reason);
    // Links taken but not yet received.
    QStringList held() const { return held_; }

  private:
    void received(const QStringList& links);

    QThread thread_;
    InstanceServer* server_ = nullptr;
    Receiver receiver_;
    QStringList held_;
    bool listening_ = false;
    bool refused_ = false;
};

// What handing links to the running client came to.
struct HandOverResult {
    bool delivered = false;
    // Why not, in words for the user.
    QString error;
};

// Hands `links` to the running client and waits for its answer. Retries the
// connection until `timeout` (the first process may be just between taking
// the lock and serving the socket). Blocking: used only by a later start
// before it ends.
HandOverResult handOverToRunningInstance(const QString& socketPath, const QStringList& links,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
// The same, answering only whether the running client took the links.
bool forwardToRunningInstance(const QString& socketPath, const QStringList& links,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Wire form of a hand-over: a 32-bit little-endian length and a JSON array of
// texts; a text with a control character makes the message malformed.
// Exposed for tests.
QByteArray encodeInstanceMessage(const QStringList& links);
std::optional<QStringList> decodeInstanceMessage(const QByteArray& payload);

}  // namespace brisel
