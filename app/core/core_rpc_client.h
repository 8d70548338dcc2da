#pragma once

// Carries the client's calls to the core as JSON requests over the pipe
// transport, matches the replies by id, and hands the core's own calls
// ("message", its events) to a sink.

#include "app/common/async/future.h"
#include "app/core/core_method.h"
#include "app/core/core_rpc_records.h"
#include "app/core/desktop/desktop_core_transport_binding.h"
#include "app/enum/enum.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace brisel {

// Every duration of the client; tests shorten them.
struct CoreRpcTimings {
    // A call's time-out when the caller gives none.
    std::chrono::milliseconds defaultTimeout{std::chrono::seconds(180)};
    // The longest wait for the core to connect before a call is sent.
    std::chrono::milliseconds connectionWait{std::chrono::seconds(10)};
    // The longest extension of a call past its time-out while other replies
    // keep arriving (the hard cap is the shorter of 3 x t and t + this).
    std::chrono::milliseconds maxExtension{std::chrono::seconds(30)};
};

// The JSON type a caller expects of a result; a reply of another type fails
// the call ("transport_error").
enum class CoreResultKind { any, boolean, text, object, list, integer };

class CoreRpcClient : public QObject {
    Q_OBJECT
  public:
    // Receives the "arguments" of every "message" callback, in order.
    using MessageSink = std::function<void(const Json& arguments)>;

    CoreRpcClient(DesktopCoreTransportBinding& binding, MessageSink onMessage, CoreRpcTimings timings = {});
    ~CoreRpcClient() override;

    // Calls `method`; the result is absent when the core answered null or the
    // call timed out (logged as a warning). Failures are CoreMethodException.
    QCoro::Task<std::optional<Json>> invoke(CoreMethod method, std::optional<Json> arguments = std::nullopt,
                                            std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                            CoreResultKind expect = CoreResultKind::any);

    // Fails every pending call and stops listening; every call returns the
    // first call's outcome. The binding is closed by its owner, not here.
    QCoro::Task<void> close();
    bool isClosed() const { return closed_; }

    std::size_t pendingCount() const { return pending_.size(); }
    const CoreRpcTimings& timings() const { return timings_; }

    // debug for a time-out and for an absent core, warning for anything else.
    static LogLevel coreFailureLogLevel(const std::exception_ptr& error);

  private:
    using Outcome = std::optional<Json>;

    QCoro::Task<Outcome> awaitResponse(Completer<Outcome> completer, QElapsedTimer callWatch,
                                       std::chrono::milliseconds t, CoreMethod method);
    void handleFrame(const QByteArray& payload);
    void handleResponse(const CoreMethodResponse& response);
    void handleMethodCall(const CoreMethodCall& call);
    void handleTransportEvent(const DesktopTransportEvent& event);
    void failPending(const CoreMethodException& exception);
    void removePending(const std::string& id, const Completer<Outcome>& completer, bool completeAbsent);

    QPointer<DesktopCoreTransportBinding> binding_;
    MessageSink onMessage_;
    CoreRpcTimings timings_;
    std::unordered_map<std::string, Completer<Outcome>> pending_;
    QMetaObject::Connection frameSubscription_;
    QMetaObject::Connection eventSubscription_;
    std::uint64_t counter_ = 0;
    bool closed_ = false;
    QElapsedTimer lastReply_;
};

}  // namespace brisel
