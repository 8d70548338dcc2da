#pragma once

// One stable transport for the rest of core control: forwards to the current
// IPCCoreTransport and relays its events and frames on streams of its own, so
// that a failed transport can be swapped for a fresh one without listeners
// noticing the swap.

#include "app/common/async/future.h"
#include "app/core/desktop/ipc_core_transport.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace brisel {

class DesktopCoreTransportBinding : public QObject {
    Q_OBJECT
  public:
    explicit DesktopCoreTransportBinding(std::shared_ptr<IPCCoreTransport> first);
    ~DesktopCoreTransportBinding() override;

    IPCCoreTransport& transport() const { return *transport_; }
    DesktopTransportState state() const { return transport_->state(); }
    const std::optional<TransportConnected>& connectedEvent() const { return transport_->connectedEvent(); }
    bool isClosed() const { return closing_.has_value(); }
    bool isEventStreamClosed() const { return eventsClosed_; }

    QCoro::Task<void> open() { return transport_->open(); }
    QCoro::Task<void> send(const QString& message) { return transport_->send(message); }
    Future<Unit> sendBytes(const QByteArray& bytes) { return transport_->sendBytes(bytes); }
    void postBytes(const QByteArray& bytes, std::function<void(std::exception_ptr)> failed) {
        transport_->postBytes(bytes, std::move(failed));
    }
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds timeout) {
        return transport_->waitUntilConnected(timeout);
    }

    // Swaps in `next`: a connected current transport is reported failed on
    // the binding's events first, the old one is closed, then `next` is bound.
    QCoro::Task<void> replace(std::shared_ptr<IPCCoreTransport> next);

    // Closes the current transport and the binding's streams; every call
    // returns the first call's outcome.
    QCoro::Task<void> close();
    Future<Unit> closeFuture();

  signals:
    void event(const brisel::DesktopTransportEvent& event);
    void frame(const QByteArray& payload);
    void eventStreamClosed();
    void frameStreamClosed();

  private:
    void bind();
    void unbind();

    std::shared_ptr<IPCCoreTransport> transport_;
    QMetaObject::Connection eventSubscription_;
    QMetaObject::Connection frameSubscription_;
    std::optional<Future<Unit>> closing_;
    bool eventsClosed_ = false;
};

}  // namespace brisel
