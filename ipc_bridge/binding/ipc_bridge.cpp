/*
 * Loads the native IPC library at run time and turns its C callbacks into Qt signals and
 * completion functions. init must succeed before a server can be started, stopped or sent to. Each
 * server session gets a numeric id that links the library's sink to a stream held by the caller;
 * callbacks copy what they need and queue an event, which looks the stream up by id. Heap contexts
 * carry the state across the C boundary, and each is released by its final callback or by the call
 * that the library refused.
 */
#include "ipc_bridge/binding/ipc_bridge.h"

#include "app/common/service_slot.h"
#include "ipc_bridge/native/ipc_bridge_api.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>

namespace brisel {

// Entry points resolved from the library. The set is built in a local in init and stored only
// after the last step, so calls_ is non-null whenever initialised_ is true.
struct IpcBridge::Calls {
    ipc_bridge_interface_hash_fn interfaceHash = nullptr;
    ipc_bridge_init_fn init = nullptr;
    ipc_bridge_restart_server_fn restartServer = nullptr;
    ipc_bridge_send_fn send = nullptr;
    ipc_bridge_stop_server_fn stopServer = nullptr;
    ipc_bridge_frame_handled_fn frameHandled = nullptr;
    ipc_bridge_last_error_fn lastError = nullptr;

    // The library keeps its error text per thread, so this must run on the thread of the failed
    // call and before another call there fails.
    QString error() const { return QString::fromUtf8(lastError()); }
};

// Identifies one server session to the library. Owned by the library side once restartServer
// succeeds, until onFinished deletes it; its address also names the session in frameHandled.
struct IpcBridge::SinkContext {
    IpcBridge* bridge;
    quint64 streamId;
};

// Travels through one send. The guarded pointer turns null when the bridge is destroyed, which
// lets the queued completion drop itself.
struct IpcBridge::SendContext {
    QPointer<IpcBridge> bridge;
    SendDone done;
};

struct IpcBridge::PostContext {
    QPointer<IpcBridge> bridge;
    SendFailed failed;
};

namespace {

// The library holds one server for the whole process; this is the bridge that
// started it, so that only that bridge stops it when it goes away.
std::atomic<IpcBridge*> serverOwner{nullptr};

template <class Fn>
Fn resolve(QLibrary& library, const char* name) {
    auto fn = reinterpret_cast<Fn>(library.resolve(name));
    if (fn == nullptr) {
        throw IpcBridgeError(QStringLiteral("IPC bridge library lacks %1").arg(QString::fromLatin1(name)));
    }
    return fn;
}

}  // namespace

IpcBridge::IpcBridge(QObject* parent) : QObject(parent) {}

IpcBridge::~IpcBridge() {
    // compare_exchange_strong overwrites its first argument on a mismatch, hence the local copy.
    // If bridge A started a server and bridge B then replaced it, the owner is B, and destroying A
    // leaves B's server running.
    IpcBridge* self = this;
    if (initialised_ && serverOwner.compare_exchange_strong(self, nullptr)) {
        calls_->stopServer();
    }
}

IpcBridge& IpcBridge::instance() { return ServiceSlot<IpcBridge>::require("IpcBridge::instance()"); }

QString IpcBridge::libraryFileName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("ipc_bridge.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libipc_bridge.dylib");
#else
    return QStringLiteral("libipc_bridge.so");
#endif
}

QString IpcBridge::defaultLibraryPath() {
    // A full path beside the executable, so the library is not looked up through the system's
    // search path. Needs the application object to exist.
    return QDir(QCoreApplication::applicationDirPath()).filePath(libraryFileName());
}

void IpcBridge::init(const QString& libraryPath) {
    if (initialised_) {
        throw IpcBridgeError(QStringLiteral("IPC bridge is already initialised"));
    }
    library_.setFileName(libraryPath);
    if (!library_.load()) {
        throw IpcBridgeError(
            QStringLiteral("IPC bridge library cannot be loaded: %1").arg(library_.errorString()));
    }
    // Stays local until everything below has passed: a throw on the way leaves the bridge
    // uninitialised, and init may be called again.
    auto calls = std::make_unique<Calls>();
    calls->interfaceHash = resolve<ipc_bridge_interface_hash_fn>(library_, "ipc_bridge_interface_hash");
    calls->init = resolve<ipc_bridge_init_fn>(library_, "ipc_bridge_init");
    calls->restartServer = resolve<ipc_bridge_restart_server_fn>(library_, "ipc_bridge_restart_server");
    calls->send = resolve<ipc_bridge_send_fn>(library_, "ipc_bridge_send");
    calls->stopServer = resolve<ipc_bridge_stop_server_fn>(library_, "ipc_bridge_stop_server");
    calls->frameHandled = resolve<ipc_bridge_frame_handled_fn>(library_, "ipc_bridge_frame_handled");
    calls->lastError = resolve<ipc_bridge_last_error_fn>(library_, "ipc_bridge_last_error");
    const quint32 libraryHash = calls->interfaceHash();
    const quint32 bindingHash = IPC_BRIDGE_INTERFACE_HASH;
    // Compared before any other entry point is called, since a different interface could mean
    // different signatures behind the same names. Both hashes are shown as eight hex digits, so
    // 0x1a2b reads 00001a2b.
    if (libraryHash != bindingHash) {
        throw IpcBridgeError(QStringLiteral("IPC bridge interface mismatch: library %1, binding %2")
                                 .arg(libraryHash, 8, 16, QLatin1Char('0'))
                                 .arg(bindingHash, 8, 16, QLatin1Char('0')));
    }
    if (calls->init() != 0) {
        throw IpcBridgeError(QStringLiteral("IPC bridge cannot initialise: %1").arg(calls->error()));
    }
    calls_ = std::move(calls);
    initialised_ = true;
}

void IpcBridge::requireInitialised() const {
    if (!initialised_) {
        throw IpcBridgeError(QStringLiteral("IPC bridge is not initialised"));
    }
}

std::unique_ptr<IpcFrameStream> IpcBridge::restartServer(const QString& pipeName) {
    requireInitialised();
    auto stream = std::make_unique<IpcFrameStream>();
    // Ids start at 1 and are not reused by this bridge, so late events of a replaced session
    // cannot reach the stream of its successor.
    const quint64 id = ++nextStreamId_;
    // The map only observes the stream, which the caller owns. Registering it before the call lets
    // the failure path below find it as well.
    streams_.insert(id, stream.get());
    auto* context = new SinkContext{this, id};
    const QByteArray name = pipeName.toUtf8();
    if (calls_->restartServer(name.constData(), ipc_bridge_sink{context, &onFrame, &onFinished}) != 0) {
        // A refused start never calls the sink, so onFinished will not free the context.
        delete context;
        const QString reason = calls_->error();
        // Queued so that the caller has the stream in hand and can connect to its signals before
        // error and finished are emitted.
        QMetaObject::invokeMethod(
            this,
            [this, id, reason] {
                deliverError(id, reason);
                deliverFinished(id);
            },
            Qt::QueuedConnection);
        return stream;
    }
    serverOwner.store(this);
    return stream;
}

void IpcBridge::send(const QByteArray& message, SendDone done) {
    requireInitialised();
    auto* context = new SendContext{this, std::move(done)};
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.constData());
    // On success the context belongs to the library until onSendDone takes it back. On refusal
    // that callback does not come, so the lambda below owns the context and reports the reason.
    if (calls_->send(bytes, static_cast<size_t>(message.size()), &onSendDone, context) != 0) {
        const QString reason = calls_->error();
        QMetaObject::invokeMethod(
            this,
            [owned = std::shared_ptr<SendContext>(context), reason] {
                if (owned->done) {
                    owned->done(reason);
                }
            },
            Qt::QueuedConnection);
    }
}

// Differs from send in its callback: onPostDone queues an event only when there is an error to
// report.
void IpcBridge::post(const QByteArray& message, SendFailed failed) {
    requireInitialised();
    auto* context = new PostContext{this, std::move(failed)};
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.constData());
    if (calls_->send(bytes, static_cast<size_t>(message.size()), &onPostDone, context) != 0) {
        const QString reason = calls_->error();
        QMetaObject::invokeMethod(
            this,
            [owned = std::shared_ptr<PostContext>(context), reason] {
                if (owned->failed) {
                    owned->failed(reason);
                }
            },
            Qt::QueuedConnection);
    }
}

void IpcBridge::stopServer() {
    requireInitialised();
    IpcBridge* self = this;
    // Gives up ownership only if this bridge holds it, so that its destructor does not later stop
    // a server started by another bridge.
    serverOwner.compare_exchange_strong(self, nullptr);
    if (calls_->stopServer() != 0) {
        throw IpcBridgeError(calls_->error());
    }
}

void IpcBridge::onFrame(void* context, const uint8_t* frame, size_t size) {
    if (size == 0) {
        // Not even a type: nothing to deliver, nothing pending.
        return;
    }
    // The context stays alive during this call because the library calls finished only after the
    // last frame.
    auto* sink = static_cast<SinkContext*>(context);
    const quint8 type = frame[0];
    // The bytes after the type, copied once (they are valid only during this
    // call): the UI thread gets the payload itself, to share, not to cut.
    QByteArray payload(reinterpret_cast<const char*>(frame + 1), static_cast<qsizetype>(size - 1));
    IpcBridge* bridge = sink->bridge;
    const quint64 id = sink->streamId;
    // With the bridge as the receiver, Qt discards the queued event if the bridge is destroyed
    // first, so the raw pointer in the lambda is not used after that.
    QMetaObject::invokeMethod(
        bridge,
        [bridge, id, context, type, size, payload = std::move(payload)] {
            // Taken first: a listener may let the bridge go.
            const ipc_bridge_frame_handled_fn handled = bridge->calls_->frameHandled;
            // Does nothing if the stream is gone, yet the frame is still reported as handled
            // below; otherwise its bytes would stay pending and the library would stop reading
            // from the peer.
            bridge->deliverFrame(id, type, payload);
            if (type == IPC_BRIDGE_FRAME_DATA) {
                // Lets the library read on once the queue has drained; the
                // size counts the type byte, as the library counted it.
                handled(context, size);
            }
        },
        Qt::QueuedConnection);
}

void IpcBridge::onFinished(void* context) {
    // Takes ownership back and frees the context on return, so the id and bridge are copied out
    // for the event. Being queued after the session's frames, the event also arrives after them.
    std::unique_ptr<SinkContext> sink(static_cast<SinkContext*>(context));
    IpcBridge* bridge = sink->bridge;
    const quint64 id = sink->streamId;
    QMetaObject::invokeMethod(
        bridge, [bridge, id] { bridge->deliverFinished(id); }, Qt::QueuedConnection);
}

void IpcBridge::onSendDone(void* context, const char* error) {
    // Owns the context from here on: it is freed with the queued event, or at once if no
    // application object is left to receive it.
    std::shared_ptr<SendContext> send(static_cast<SendContext*>(context));
    std::optional<QString> reason;
    if (error != nullptr) {
        reason = QString::fromUtf8(error);
    }
    // The completion runs on the application's thread, where the bridge's
    // pointer may be checked; a bridge that is gone drops it.
    QObject* target = QCoreApplication::instance();
    if (target == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        target,
        [send = std::move(send), reason] {
            if (send->bridge && send->done) {
                send->done(reason);
            }
        },
        Qt::QueuedConnection);
}

void IpcBridge::onPostDone(void* context, const char* error) {
    std::shared_ptr<PostContext> post(static_cast<PostContext*>(context));
    if (error == nullptr) {
        // Delivered: nothing to tell. The context (a callback and a guarded
        // pointer) may be dropped on this thread.
        return;
    }
    QObject* target = QCoreApplication::instance();
    if (target == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        target,
        [post = std::move(post), reason = QString::fromUtf8(error)] {
            if (post->bridge && post->failed) {
                post->failed(reason);
            }
        },
        Qt::QueuedConnection);
}

void IpcBridge::deliverFrame(quint64 streamId, quint8 type, const QByteArray& payload) {
    // An unknown id gives a null pointer, as does a stream that its owner has destroyed; the frame
    // is then dropped.
    if (auto stream = streams_.value(streamId)) {
        emit stream->frame(type, payload);
    }
}

void IpcBridge::deliverError(quint64 streamId, const QString& message) {
    if (auto stream = streams_.value(streamId)) {
        emit stream->error(message);
    }
}

void IpcBridge::deliverFinished(quint64 streamId) {
    // Removes the entry before emitting, so finished goes out at most once per id, and a listener
    // may start a new server or destroy the stream from its slot.
    if (auto stream = streams_.take(streamId)) {
        emit stream->finished();
    }
}

}  // namespace brisel
