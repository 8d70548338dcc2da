#pragma once

#include <QByteArray>
#include <QHash>
#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brisel {

// A failure of the bridge binding: not initialised, library missing or of
// another interface, or a call the library refused (its text).
class IpcBridgeError : public std::runtime_error {
  public:
    explicit IpcBridgeError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The frames of one pipe-server session, delivered on the thread of the
// IpcBridge (the UI thread) in the order the library produced them. The owner
// of the stream unsubscribes by disconnecting or destroying it.
//
// A frame arrives cut into its type byte and its payload (see
// ipc_bridge_api.h): the bridge cuts it on the library's thread, where it
// copies the bytes anyway, so that the UI thread takes the payload as it is.
class IpcFrameStream : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    // One frame: its type (IPC_BRIDGE_FRAME_*) and its payload, empty when
    // the frame has none. A frame without even a type byte is not delivered.
    void frame(quint8 type, const QByteArray& payload);
    // The session failed before or outside of any frame (for example the
    // server could not listen on the name); `finished` follows.
    void error(const QString& message);
    // The session ended: stopped, replaced or failed. Nothing follows.
    void finished();
};

// The client's side of the IPC bridge library: loads it once and offers its
// three calls. Lives on the UI thread; every result reaches that thread as a
// queued event, never inside the call that caused it.
class IpcBridge : public QObject {
    Q_OBJECT
  public:
    // Empty on success, else the library's reason.
    using SendDone = std::function<void(const std::optional<QString>& error)>;
    // The library's reason a message did not go out.
    using SendFailed = std::function<void(const QString& error)>;

    explicit IpcBridge(QObject* parent = nullptr);
    ~IpcBridge() override;  // stops the server this bridge started, if it runs

    // The installed bridge (see app/common/service_slot.h).
    static IpcBridge& instance();

    // File name of the library on this platform.
    static QString libraryFileName();
    // The library next to the running executable (the program folder).
    static QString defaultLibraryPath();

    // Loads the library, checks its interface hash and initialises it. Fails
    // when already initialised or on any of those steps.
    void init(const QString& libraryPath = defaultLibraryPath());
    bool isInitialised() const { return initialised_; }

    // (Re)starts the pipe server on `pipeName`, replacing a running one (whose
    // stream then finishes). The returned stream gets the frames; a failure to
    // listen arrives on it as `error` then `finished`.
    std::unique_ptr<IpcFrameStream> restartServer(const QString& pipeName);

    // Writes `message` to the connected peer as one message; `done` follows
    // with the outcome (a failure when no peer is connected).
    void send(const QByteArray& message, SendDone done = {});

    // Writes `message` like send, but only a failure comes back (queued):
    // a message that goes out costs the UI thread no event at all.
    void post(const QByteArray& message, SendFailed failed);

    // Stops the pipe server; its stream finishes. Stopping when nothing runs
    // succeeds.
    void stopServer();

  private:
    struct Calls;
    struct SinkContext;
    struct SendContext;
    struct PostContext;

    void requireInitialised() const;
    void deliverFrame(quint64 streamId, quint8 type, const QByteArray& payload);
    void deliverError(quint64 streamId, const QString& message);
    void deliverFinished(quint64 streamId);

    static void onFrame(void* context, const uint8_t* frame, size_t size);
    static void onFinished(void* context);
    static void onSendDone(void* context, const char* error);
    static void onPostDone(void* context, const char* error);

    QLibrary library_;
    std::unique_ptr<Calls> calls_;
    bool initialised_ = false;
    quint64 nextStreamId_ = 0;
    QHash<quint64, QPointer<IpcFrameStream>> streams_;
};

}  // namespace brisel
