#pragma once

// Carries the client's calls to the core as JSON requests over the pipe
// transport, matches the replies by id, and hands the core's own calls
// ("message", its events) to a sink.
//
// Frames are read off the UI thread: a large one (a listing of thousands of
// connections) is parsed on a worker, one frame at a time, and what it
// carries is handled on the UI thread in the order the frames came. A small
// frame is read at once when nothing waits before it; a transport event that
// comes while frames wait is handled after them, and fails only the calls
// that were pending when it came.

#include "app/common/async/future.h"
#include "app/core/core_method.h"
#include "app/core/core_rpc_records.h"
#include "app/core/desktop/desktop_core_transport_binding.h"
#include "app/enum/enum.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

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

    // What one data frame carries: a call of the core, a reply, or the
    // reason it does not read. Made on any thread from the frame alone.
    using ReadFrame = std::variant<CoreMethodCall, CoreMethodResponse, std::string>;
    static ReadFrame readFrame(const QByteArray& payload);

    // Frames up to this many bytes are read on the UI thread when no other
    // frame waits; a listing of a few hundred connections is larger.
    static constexpr std::size_t kInlineFrameLimit = 16 * 1024;

    CoreRpcClient(DesktopCoreTransportBinding& binding, MessageSink onMessage, CoreRpcTimings timings = {},
                  std::size_t inlineFrameLimit = kInlineFrameLimit);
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
    // Frames and transport events received and not yet handled.
    std::size_t waitingCount() const { return inbound_.size(); }
    const CoreRpcTimings& timings() const { return timings_; }

    // debug for a time-out and for an absent core, warning for anything else.
    static LogLevel coreFailureLogLevel(const std::exception_ptr& error);

  private:
    using Outcome = std::optional<Json>;

    QCoro::Task<Outcome> awaitResponse(Completer<Outcome> completer, QElapsedTimer callWatch,
                                       std::chrono::milliseconds t, CoreMethod method);
    // A frame or transport event not handled yet, in arrival order: the
    // frame's bytes until a worker takes them to read (left empty while it
    // reads), then what they carry.
    struct Inbound {
        std::variant<QByteArray, ReadFrame, DesktopTransportEvent> item;
        // For an event: the calls pending when it came, the only ones it ends.
        std::vector<std::string> pendingIds;
    };

    void handleFrame(const QByteArray& payload);
    void handleRead(ReadFrame read);
    void handleResponse(CoreMethodResponse response);
    void handleMethodCall(const CoreMethodCall& call);
    void handleTransportEvent(const DesktopTransportEvent& event);
    void handleEvent(const DesktopTransportEvent& event, const std::vector<std::string>* onlyIds);
    // Starts reading the oldest unread frame unless one is being read.
    void readNext();
    void frameRead();
    // Handles the waiting items from the front up to the first unread frame.
    void drainInbound();
    // Fails the pending calls (only `onlyIds` of them when given).
    void failPending(const CoreMethodException& exception, const std::vector<std::string>* onlyIds = nullptr);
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
    std::size_t inlineFrameLimit_;
    std::deque<Inbound> inbound_;
    // The one frame being read on a worker; a reader that goes with this
    // client drops its result.
    QFutureWatcher<ReadFrame> reader_;
    bool reading_ = false;
};

}  // namespace brisel
