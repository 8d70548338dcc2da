/*
 * Relays one transport's events and frames and lets that transport be exchanged underneath the
 * listeners. bind() and unbind() attach and detach the two relays around an exchange; replace()
 * swaps the transport, and closeFuture() ends the relaying for good, after which replace() throws.
 */
#include "app/core/desktop/desktop_core_transport_binding.h"

#include "app/core/core_errors.h"

namespace brisel {

DesktopCoreTransportBinding::DesktopCoreTransportBinding(std::shared_ptr<IPCCoreTransport> first)
    : transport_(std::move(first)) {
    bind();
}

DesktopCoreTransportBinding::~DesktopCoreTransportBinding() { unbind(); }

void DesktopCoreTransportBinding::bind() {
    eventSubscription_ =
        connect(transport_.get(), &IPCCoreTransport::event, this, [this](const DesktopTransportEvent& ev) {
            if (!eventsClosed_) {
                emit event(ev);
            }
        });
    frameSubscription_ =
        connect(transport_.get(), &IPCCoreTransport::frame, this, [this](const QByteArray& payload) {
            if (!eventsClosed_) {
                emit frame(payload);
            }
        });
}

void DesktopCoreTransportBinding::unbind() {
    QObject::disconnect(eventSubscription_);
    QObject::disconnect(frameSubscription_);
    eventSubscription_ = {};
    frameSubscription_ = {};
}

QCoro::Task<void> DesktopCoreTransportBinding::replace(std::shared_ptr<IPCCoreTransport> next) {
    if (closing_) {
        throw CoreStateError(QStringLiteral("IPC transport binding is closed"));
    }
    // The binding emits this itself, because listeners still take the old connection for live; a
    // transport in another state is swapped without an event.
    if (transport_->state() == DesktopTransportState::connected && !eventsClosed_) {
        const auto error =
            std::make_exception_ptr(CoreStateError(QStringLiteral("Connected IPC transport was replaced")));
        emit event(TransportFailed{error, errorText(error)});
    }
    // Detached before the close, so what the old transport emits while closing does not reach the
    // listeners.
    unbind();
    std::exception_ptr closeError;
    try {
        co_await transport_->closeFuture();
    } catch (...) {
        closeError = std::current_exception();
    }
    // Installed even when the old transport failed to close; the caller gets that error once
    // `next` is bound.
    transport_ = std::move(next);
    bind();
    if (closeError) {
        std::rethrow_exception(closeError);
    }
}

QCoro::Task<void> DesktopCoreTransportBinding::close() { co_await closeFuture(); }

Future<Unit> DesktopCoreTransportBinding::closeFuture() {
    if (closing_) {
        return *closing_;
    }
    unbind();
    Future<Unit> transportClosed = transport_->closeFuture();
    // Set before the signals, so their slots already see the event stream as closed.
    eventsClosed_ = true;
    emit eventStreamClosed();
    emit frameStreamClosed();
    // Closing a transport completes at once (its stop call is synchronous);
    // its outcome is the binding's.
    closing_ = transportClosed;
    return *closing_;
}

}  // namespace brisel
