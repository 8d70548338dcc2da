#pragma once

// The client's end of the core pipe: turns the IPC bridge's raw frames into a
// transport with a state, typed events and a stream of data payloads.

#include "app/common/async/future.h"
#include "app/core/desktop/desktop_core_records.h"
#include "app/core/desktop/desktop_transport_event.h"
#include "ipc_bridge/binding/ipc_bridge.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

// The three bridge calls a transport makes; they default to the process-wide
// IPC bridge, and tests or another bridge implementation may stand in.
struct IpcBridgeCalls {
    // (Re)starts the pipe server on a pipe name; the returned stream gets its
    // frames. May throw when the call cannot be made at all.
    std::function<std::unique_ptr<IpcFrameStream>(const QString& pipeName)> restartServer;
    // Writes bytes to the connected peer; `done` follows (queued) with the
    // outcome. May throw when the call cannot be made at all.
    std::function<void(const QByteArray& message, IpcBridge::SendDone done)> sendMessage;
    // Writes bytes to the peer reporting only a failure (queued). Optional:
    // without it, sendMessage stands in.
    std::function<void(const QByteArray& message, IpcBridge::SendFailed failed)> postMessage;
    // Stops the pipe server (its stream then finishes); throws on failure.
    std::function<void()> stopServer;

    static IpcBridgeCalls of(IpcBridge& bridge);
};

class IPCCoreTransport : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kDefaultOpenTimeout{std::chrono::seconds(10)};

    explicit IPCCoreTransport(QString pipeName, std::optional<IpcBridgeCalls> calls = std::nullopt,
                              std::chrono::milliseconds openTimeout = kDefaultOpenTimeout);
    ~IPCCoreTransport() override;

    const QString& pipeName() const { return pipeName_; }
    DesktopTransportState state() const { return state_; }
    // The current connection, absent when no peer is connected.
    const std::optional<TransportConnected>& connectedEvent() const { return connected_; }
    // The failure that failed the transport; kept for good once set.
    const std::optional<TransportFailed>& failure() const { return failure_; }
    bool isEventStreamClosed() const { return eventsClosed_; }

    // Starts the pipe server and waits for its ready frame. A transport opens
    // at most once: every call returns the one opening's outcome.
    QCoro::Task<void> open();
    Future<Unit> openFuture();

    // Sends the UTF-8 bytes of `message` (or `bytes`) to the peer.
    QCoro::Task<void> send(const QString& message);
    Future<Unit> sendBytes(const QByteArray& bytes);
    // Sends without a completion: only a failure is reported, through
    // `failed` (later, never inside this call). For senders that learn the
    // outcome otherwise (an RPC call waits for its reply anyway).
    void postBytes(const QByteArray& bytes, std::function<void(std::exception_ptr)> failed);

    // The current connection at once; else the next one, at most `timeout`.
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds timeout);

    // Stops the pipe server and closes the streams; every call returns the
    // first call's outcome.
    QCoro::Task<void> close();
    Future<Unit> closeFuture();

  signals:
    // Broadcast streams: listeners hear what is emitted while they listen.
    void event(const brisel::DesktopTransportEvent& event);
    void frame(const QByteArray& payload);
    // The event and frame streams are closed (after `close`); nothing follows.
    void eventStreamClosed();
    void frameStreamClosed();

  private:
    Future<Unit> startOpening();
    void handleFrame(quint8 type, const QByteArray& payload);
    void handleStreamError(const QString& message);
    void handleStreamDone();
    void disconnectPeer();
    void fail(std::exception_ptr error);
    void dropFrameStream();

    QString pipeName_;
    std::chrono::milliseconds openTimeout_;
    IpcBridgeCalls calls_;
    QPointer<IpcFrameStream> stream_;
    std::optional<Future<Unit>> opening_;
    std::optional<Future<Unit>> closing_;
    DesktopTransportState state_ = DesktopTransportState::idle;
    std::optional<TransportConnected> connected_;
    std::optional<TransportFailed> failure_;
    std::int64_t generation_ = 0;
    bool eventsClosed_ = false;
    bool framesClosed_ = false;
};

}  // namespace brisel
