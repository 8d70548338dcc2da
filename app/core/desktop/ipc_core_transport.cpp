/*
 * Drives one pipe server through a set of bridge calls and turns its raw frames into state
 * changes, events and data. Opening restarts the server and waits for the first ready or failure
 * event; after that, frames arrive in a single handler that moves the state between ready,
 * connected and failed. Waiters, including the opening itself, listen to the same event signal as
 * outside listeners, so state is updated before each event is emitted. Failure is recorded once
 * and kept for later waiters. Closing is final: it sets the closed state first, which makes late
 * frames and stream errors harmless, then ends the event and frame streams in that order.
 */
#include "app/core/desktop/ipc_core_transport.h"

#include "app/core/core_errors.h"
#include "app/core/core_log.h"

namespace brisel {

namespace {

enum FrameType : unsigned char { kReady = 0, kConnected = 1, kDisconnected = 2, kData = 3, kError = 4 };

// A 4-byte little-endian non-zero process id; absent otherwise.
std::optional<std::uint32_t> decodeConnectedProcessId(const QByteArray& payload) {
    // Absent covers both a wrong length and a zero id, so the caller has to look at the payload
    // itself to tell an empty one from a malformed one.
    if (payload.size() != 4) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(payload.constData());
    // Each byte is widened before the shift, since a plain byte promotes to signed int and a high
    // top byte shifted by 24 would reach the sign bit. Bytes 10 27 00 00 (hex) give 0x2710, which
    // is 10000.
    const std::uint32_t pid = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                              (std::uint32_t(p[3]) << 24);
    if (pid == 0) {
        return std::nullopt;
    }
    return pid;
}

std::exception_ptr stateError(const QString& message) {
    return std::make_exception_ptr(CoreStateError(message));
}

const QString kClosedText = QStringLiteral("IPC transport is closed");

}  // namespace

IpcBridgeCalls IpcBridgeCalls::of(IpcBridge& bridge) {
    // The calls hold the bridge weakly, so they may outlive it. Once it is destroyed, restarting
    // and sending throw, which the transport turns into failed futures or reports.
    QPointer<IpcBridge> target(&bridge);
    IpcBridgeCalls calls;
    calls.restartServer = [target](const QString& pipeName) {
        if (!target) {
            throw CoreStateError(QStringLiteral("IPC bridge is gone"));
        }
        return target->restartServer(pipeName);
    };
    calls.sendMessage = [target](const QByteArray& message, IpcBridge::SendDone done) {
        if (!target) {
            throw CoreStateError(QStringLiteral("IPC bridge is gone"));
        }
        target->send(message, std::move(done));
    };
    calls.postMessage = [target](const QByteArray& message, IpcBridge::SendFailed failed) {
        if (!target) {
            throw CoreStateError(QStringLiteral("IPC bridge is gone"));
        }
        target->post(message, std::move(failed));
    };
    calls.stopServer = [target] {
        // With the bridge gone this does nothing instead of throwing, so closing a transport after
        // its bridge still succeeds.
        if (target) {
            target->stopServer();
        }
    };
    return calls;
}

IPCCoreTransport::IPCCoreTransport(QString pipeName, std::optional<IpcBridgeCalls> calls,
                                   std::chrono::milliseconds openTimeout)
    : pipeName_(std::move(pipeName)),
      openTimeout_(openTimeout),
      calls_(calls ? std::move(*calls) : IpcBridgeCalls::of(IpcBridge::instance())) {}

// Releases only the stream; stopping the server and announcing the end of the streams belong to
// closeFuture().
IPCCoreTransport::~IPCCoreTransport() { dropFrameStream(); }

QCoro::Task<void> IPCCoreTransport::open() { co_await openFuture(); }

Future<Unit> IPCCoreTransport::openFuture() {
    if (state_ == DesktopTransportState::ready || state_ == DesktopTransportState::connected) {
        return Future<Unit>::ready(Unit{});
    }
    if (state_ == DesktopTransportState::closed) {
        return Future<Unit>::failed(stateError(kClosedText));
    }
    // Callers that arrive while the opening is in progress share one future, so the server is
    // restarted only once for them.
    if (!opening_) {
        opening_ = startOpening();
    }
    return *opening_;
}

Future<Unit> IPCCoreTransport::startOpening() {
    state_ = DesktopTransportState::starting;
    Completer<Unit> opened;
    // Listen for the first ready or failure event before anything starts, so
    // that none is missed.
    auto onEvent = connect(this, &IPCCoreTransport::event, this, [opened](const DesktopTransportEvent& ev) {
        if (std::holds_alternative<TransportReady>(ev)) {
            opened.complete(Unit{});
        } else if (const auto* failed = std::get_if<TransportFailed>(&ev)) {
            opened.fail(failed->error);
        }
    });
    auto onClosed = connect(this, &IPCCoreTransport::eventStreamClosed, this,
                            [opened] { opened.fail(stateError(kClosedText)); });
    const int timer =
        async_detail::TimerHub::forThread().schedule(openTimeout_, [opened, timeout = openTimeout_] {
            opened.fail(std::make_exception_ptr(CoreTimeoutError(
                QStringLiteral("IPC transport did not become ready within %1 ms").arg(timeout.count()),
                timeout)));
        });
    // The cleanup may run after the transport is destroyed, so it holds the transport weakly,
    // while the connections and the timer are released either way.
    QPointer<IPCCoreTransport> self(this);
    opened.future().onCompleted([self, opened, onEvent, onClosed, timer] {
        QObject::disconnect(onEvent);
        QObject::disconnect(onClosed);
        async_detail::TimerHub::forThread().cancel(timer);
        if (!self || !opened.future().isFailed()) {
            return;
        }
        // A timeout or an exception from the restart settles the future while the state is still
        // starting, so the failure is recorded here. A failure that came in as an event has
        // already set the state, and a closed transport must stay closed.
        if (self->state_ != DesktopTransportState::failed && self->state_ != DesktopTransportState::closed) {
            self->fail(opened.future().error());
        }
        self->dropFrameStream();
    });
    if (opened.isCompleted()) {
        return opened.future();
    }
    try {
        std::unique_ptr<IpcFrameStream> stream = calls_.restartServer(pipeName_);
        // Ownership leaves the unique_ptr here; from now on dropFrameStream() is what frees the
        // stream.
        stream_ = stream.release();
        connect(stream_, &IpcFrameStream::frame, this, &IPCCoreTransport::handleFrame);
        connect(stream_, &IpcFrameStream::error, this, &IPCCoreTransport::handleStreamError);
        connect(stream_, &IpcFrameStream::finished, this, &IPCCoreTransport::handleStreamDone);
    } catch (...) {
        opened.fail(std::current_exception());
    }
    return opened.future();
}

void IPCCoreTransport::handleFrame(quint8 type, const QByteArray& payload) {
    // A late frame must not move a closed transport back to ready or connected.
    if (state_ == DesktopTransportState::closed) {
        return;
    }
    switch (type) {
        case kReady:
            coreLog(LogLevel::info, QStringLiteral("IPC Ready"));
            state_ = DesktopTransportState::ready;
            emit event(TransportReady{});
            return;
        case kConnected: {
            const auto pid = decodeConnectedProcessId(payload);
            // An empty payload is a valid connection without a process id. A non-empty one must
            // decode: three bytes, or four zero bytes, fail the transport.
            if (!payload.isEmpty() && !pid) {
                fail(stateError(QStringLiteral("Invalid IPC connected frame")));
                return;
            }
            coreLog(LogLevel::info,
                    pid ? QStringLiteral("IPC Connected: %1").arg(*pid) : QStringLiteral("IPC Connected"));
            // Each connection gets the next generation, and its disconnect event repeats that
            // number, so listeners can match the two. With generation_ at 4, this peer connects as
            // 5 and later disconnects as 5.
            connected_ = TransportConnected{pid, ++generation_};
            state_ = DesktopTransportState::connected;
            emit event(*connected_);
            return;
        }
        case kDisconnected:
            disconnectPeer();
            return;
        case kData: {
            if (framesClosed_) {
                return;
            }
            // A reply resumes its caller as soon as this handler is done,
            // without another trip through the event loop. Nothing of this
            // object is used after the scope ends.
            async_detail::ResumeScope resumeAfterFrame;
            // The bridge's own bytes, shared with the listeners: a listing of
            // thousands of connections is not copied on this thread.
            emit frame(payload);
            return;
        }
        case kError:
            fail(stateError(QStringLiteral("IPC error: ") + QString::fromUtf8(payload)));
            return;
        default:
            coreLog(LogLevel::warning, QStringLiteral("IPC unknown frame type: %1").arg(type));
            return;
    }
}

void IPCCoreTransport::disconnectPeer() {
    // A disconnect without a current peer is ignored, so each connected event is followed by at
    // most one disconnected event.
    if (!connected_) {
        return;
    }
    coreLog(LogLevel::info, QStringLiteral("IPC Disconnected"));
    // Copied out first, because the reset destroys the record that holds it.
    const std::int64_t generation = connected_->generation;
    connected_.reset();
    state_ = DesktopTransportState::ready;
    emit event(TransportDisconnected{generation});
}

void IPCCoreTransport::fail(std::exception_ptr error) {
    // The first failure wins: later ones neither replace failure_ nor emit again, and errors after
    // closing are dropped.
    if (state_ == DesktopTransportState::failed || state_ == DesktopTransportState::closed) {
        return;
    }
    const QString text = errorText(error);
    coreLog(LogLevel::debug, QStringLiteral("IPC error: ") + text);
    state_ = DesktopTransportState::failed;
    // Stored before the event goes out, so a waiter that arrives after the event can still be
    // given the same error.
    failure_ = TransportFailed{error, text};
    emit event(*failure_);
}

void IPCCoreTransport::handleStreamError(const QString& message) { fail(stateError(message)); }

void IPCCoreTransport::handleStreamDone() {
    if (state_ == DesktopTransportState::closed) {
        return;
    }
    // The peer's disconnect goes out before the failure. This order matters, because
    // disconnectPeer() sets the state to ready and would overwrite a failed state set earlier.
    disconnectPeer();
    fail(stateError(QStringLiteral("IPC server stopped unexpectedly")));
}

void IPCCoreTransport::dropFrameStream() {
    if (stream_) {
        // The stream may be emitting right now: let it finish, then go.
        QObject::disconnect(stream_, nullptr, this, nullptr);
        stream_->deleteLater();
    }
    // Makes a repeated call harmless, as when the destructor runs after closing.
    stream_ = nullptr;
}

QCoro::Task<void> IPCCoreTransport::send(const QString& message) { co_await sendBytes(message.toUtf8()); }

Future<Unit> IPCCoreTransport::sendBytes(const QByteArray& bytes) {
    // Only the closed state is refused here; in every other state the message is handed to the
    // bridge, which reports the outcome.
    if (state_ == DesktopTransportState::closed) {
        return Future<Unit>::failed(stateError(kClosedText));
    }
    Completer<Unit> sent;
    try {
        calls_.sendMessage(bytes, [sent](const std::optional<QString>& error) {
            if (error) {
                sent.fail(stateError(*error));
            } else {
                sent.complete(Unit{});
            }
        });
    } catch (...) {
        // An exception thrown by the call itself ends up in the same future as an error reported
        // later, so callers handle one kind of failure.
        sent.fail(std::current_exception());
    }
    return sent.future();
}

// Success is silent, and `failed` hears only of errors. It must hold a callable, since it is
// invoked without a check for an empty function.
void IPCCoreTransport::postBytes(const QByteArray& bytes, std::function<void(std::exception_ptr)> failed) {
    auto report = [failed](std::exception_ptr error) {
        // Never inside the call that failed.
        async_detail::post([failed, error] { failed(error); });
    };
    if (state_ == DesktopTransportState::closed) {
        report(stateError(kClosedText));
        return;
    }
    try {
        // The post call is optional in a supplied set of calls. Without it the ordinary send is
        // used and its success report is dropped.
        if (calls_.postMessage) {
            calls_.postMessage(bytes, [failed](const QString& error) { failed(stateError(error)); });
        } else {
            calls_.sendMessage(bytes, [failed](const std::optional<QString>& error) {
                if (error) {
                    failed(stateError(*error));
                }
            });
        }
    } catch (...) {
        report(std::current_exception());
    }
}

// Waits for a peer but does not open the transport. A current connection answers at once;
// otherwise a recorded failure is rethrown, ahead of the closed check. Nothing suspends between
// these checks and the connections below.
QCoro::Task<TransportConnected> IPCCoreTransport::waitUntilConnected(std::chrono::milliseconds timeout) {
    if (connected_) {
        co_return *connected_;
    }
    if (failure_) {
        std::rethrow_exception(failure_->error);
    }
    if (eventsClosed_) {
        throw CoreStateError(kClosedText);
    }
    Completer<TransportConnected> next;
    auto onEvent = connect(this, &IPCCoreTransport::event, this, [next](const DesktopTransportEvent& ev) {
        if (const auto* connected = std::get_if<TransportConnected>(&ev)) {
            next.complete(*connected);
        } else if (const auto* failed = std::get_if<TransportFailed>(&ev)) {
            next.fail(failed->error);
        }
    });
    auto onClosed = connect(this, &IPCCoreTransport::eventStreamClosed, this,
                            [next] { next.fail(stateError(kClosedText)); });
    const int index = co_await whenAny(timeout, next.future());
    // Both connections are removed before the outcome is examined, so the timeout path leaves no
    // listener behind either.
    QObject::disconnect(onEvent);
    QObject::disconnect(onClosed);
    if (index < 0) {
        throw CoreTimeoutError(QStringLiteral("IPC peer did not connect within %1 ms").arg(timeout.count()),
                               timeout);
    }
    co_return next.future().result();
}

QCoro::Task<void> IPCCoreTransport::close() { co_await closeFuture(); }

Future<Unit> IPCCoreTransport::closeFuture() {
    // Repeated calls get the first call's outcome, including its error, and the server is not
    // stopped twice.
    if (closing_) {
        return *closing_;
    }
    if (state_ == DesktopTransportState::closed) {
        closing_ = Future<Unit>::ready(Unit{});
        return *closing_;
    }
    // Set before the server is stopped, so that a stream ending as a result is not taken for an
    // unexpected stop and no failure event is emitted.
    state_ = DesktopTransportState::closed;
    connected_.reset();
    std::exception_ptr stopError;
    try {
        calls_.stopServer();
    } catch (...) {
        // Kept until the end, so that a failed stop still releases the stream and wakes the
        // waiters.
        stopError = std::current_exception();
    }
    dropFrameStream();
    eventsClosed_ = true;
    // Ends a pending opening or wait for a peer with the closed error. The flag is set beforehand,
    // so a wait begun from a listener fails at once instead of running to its timeout.
    emit eventStreamClosed();
    framesClosed_ = true;
    emit frameStreamClosed();
    closing_ = stopError ? Future<Unit>::failed(stopError) : Future<Unit>::ready(Unit{});
    return *closing_;
}

}  // namespace brisel
