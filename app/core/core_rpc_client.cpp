/*
 * Turns each call into a numbered JSON request and suspends the caller until a reply, a failure or
 * a time-out settles it. A call lives in pending_ as a Completer under its id: invoke() adds it
 * before anything is sent, and whichever of handleResponse(), failPending() and removePending()
 * comes first takes it out. Incoming frames go straight to handleRead() or through inbound_, where
 * readNext() hands one at a time to a worker and drainInbound() handles the results in arrival
 * order. Each reply also restarts lastReply_, which awaitResponse() uses to extend calls still
 * waiting. Once closed_ is set, new calls are refused and late frames ignored.
 */
#include "app/core/core_rpc_client.h"

#include "app/common/bounded_json.h"
#include "app/common/tasks/task.h"
#include "app/core/core_errors.h"
#include "app/core/core_log.h"

#include <algorithm>

namespace brisel {

namespace {

using std::chrono::milliseconds;

// Shares its code with a lost transport, so isCoreUnavailable() holds for it and
// coreFailureLogLevel() puts it at debug.
CoreMethodException closedError() {
    return CoreMethodException("transport_disconnected", "Core RPC client is closed");
}

QString wireName(CoreMethod method) {
    return QString::fromLatin1(coreMethodWireName(method).data(),
                               static_cast<qsizetype>(coreMethodWireName(method).size()));
}

milliseconds elapsedOf(const QElapsedTimer& watch) { return milliseconds(watch.elapsed()); }

// A null result does not reach this check, since it has already become an absent value. The
// integer kind goes by the JSON type, so 3 passes and 3.0 does not.
bool hasKind(const Json& value, CoreResultKind kind) {
    switch (kind) {
        case CoreResultKind::any:
            return true;
        case CoreResultKind::boolean:
            return value.is_boolean();
        case CoreResultKind::text:
            return value.is_string();
        case CoreResultKind::object:
            return value.is_object();
        case CoreResultKind::list:
            return value.is_array();
        case CoreResultKind::integer:
            return value.is_number_integer();
    }
    return false;
}

const char* kindName(CoreResultKind kind) {
    switch (kind) {
        case CoreResultKind::any:
            return "any value";
        case CoreResultKind::boolean:
            return "a truth value";
        case CoreResultKind::text:
            return "a text";
        case CoreResultKind::object:
            return "an object";
        case CoreResultKind::list:
            return "a list";
        case CoreResultKind::integer:
            return "an integer";
    }
    return "";
}

}  // namespace

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding& binding, MessageSink onMessage,
                             CoreRpcTimings timings, std::size_t inlineFrameLimit)
    : binding_(&binding),
      onMessage_(std::move(onMessage)),
      timings_(timings),
      inlineFrameLimit_(inlineFrameLimit) {
    // Started here so that awaitResponse() can read it before the first reply. Until one comes it
    // has run longer than any call's own watch, and so extends nothing.
    lastReply_.start();
    connect(&reader_, &QFutureWatcherBase::finished, this, &CoreRpcClient::frameRead);
    frameSubscription_ =
        connect(&binding, &DesktopCoreTransportBinding::frame, this, &CoreRpcClient::handleFrame);
    eventSubscription_ =
        connect(&binding, &DesktopCoreTransportBinding::event, this, &CoreRpcClient::handleTransportEvent);
}

CoreRpcClient::~CoreRpcClient() {
    if (!closed_) {
        closed_ = true;
        failPending(closedError());
    }
}

// One time-out covers both the wait for the connection and the wait for the reply. The call ends
// in three ways: a value, an absent value after a time-out, or an exception, which leaves as
// CoreMethodException whatever was thrown inside.
QCoro::Task<std::optional<Json>> CoreRpcClient::invoke(CoreMethod method, std::optional<Json> arguments,
                                                       std::optional<milliseconds> timeout,
                                                       CoreResultKind expect) {
    if (closed_ || !binding_) {
        throw closedError();
    }
    // The client can be destroyed while this coroutine is suspended. After each resumption `self`
    // must be checked before a member is touched; locals such as `completer` stay valid.
    QPointer<CoreRpcClient> self(this);
    const std::string id = std::to_string(++counter_);
    Completer<Outcome> completer;
    // Registered before the connection wait, so that close() or a lost transport can already end
    // the call there.
    pending_.emplace(id, completer);
    const milliseconds t = timeout.value_or(timings_.defaultTimeout);
    QElapsedTimer callWatch;
    callWatch.start();

    // The outcome of the steps below; the handlers after the try block never
    // await, so `self` is checked once per resumption inside it.
    enum class End { value, timedOut, failed };
    End end = End::failed;
    Outcome value;
    std::exception_ptr failure;
    try {
        // Wait for the connection unless there is one; a transport event or
        // close can end the call meanwhile.
        if (!binding_->connectedEvent()) {
            // A call with a 3 s time-out waits at most 3 s here, and one with 180 s at most the
            // default 10 s. The futures are numbered in argument order, so 0 below means the call
            // itself was ended first.
            auto connected = futureOf(binding_->waitUntilConnected(std::min(timings_.connectionWait, t)));
            const int first = co_await whenAny(std::nullopt, completer.future(), connected);
            if (!self) {
                throw closedError();
            }
            if (first == 0) {
                co_return completer.future().result();  // only a failure gets here
            }
            connected.result();  // a time-out or the transport's failure
        }
        // A call that used up its time while connecting is not sent at all. With t = 10 s and a
        // connection after 10 s, nothing remains and it counts as timed out.
        const milliseconds remaining = t - elapsedOf(callWatch);
        if (remaining.count() <= 0) {
            throw CoreTimeoutError(QStringLiteral("Core method %1 timed out").arg(wireName(method)), t);
        }
        const std::string text = CoreMethodCall{id, method, std::move(arguments)}.toJson().dump();
        // Only a failed send is reported (a sent call is answered by its
        // reply); it ends the call through its completer, so the reply wait
        // covers both.
        binding_->postBytes(QByteArray::fromStdString(text), [completer, method](std::exception_ptr error) {
            completer.failWith(CoreMethodException(
                "transport_error", "Unable to send " + std::string(coreMethodWireName(method)) + " to Core",
                Json(errorText(error).toStdString())));
        });
        value = co_await awaitResponse(completer, callWatch, t, method);
        if (!self) {
            throw closedError();
        }
        // An absent value passes for every kind: a caller that expects a list must still be ready
        // for a null answer.
        if (value && !hasKind(*value, expect)) {
            throw CoreMethodException(
                "transport_error",
                "Core answered " + std::string(coreMethodWireName(method)) +
                    " with a result of the wrong type",
                Json(std::string("expected ") + kindName(expect) + ", got " + value->type_name()));
        }
        end = End::value;
    } catch (const CoreTimeoutError&) {
        end = End::timedOut;
    } catch (...) {
        failure = std::current_exception();
    }

    // Both handlers above also lead here, so a call whose client has gone reports a closed client
    // even if it had timed out. The switch below needs the client for removePending().
    if (!self) {
        throw closedError();
    }
    switch (end) {
        case End::value:
            removePending(id, completer, false);
            co_return value;
        case End::timedOut:
            coreLog(LogLevel::warning, QStringLiteral("Core method %1 timed out after %2ms")
                                           .arg(wireName(method))
                                           .arg(callWatch.elapsed()));
            // The entry must go, or pendingCount() would keep counting the call. A reply that
            // comes later finds no entry and is dropped, though it still restarts lastReply_.
            removePending(id, completer, true);
            co_return std::nullopt;
        case End::failed:
            break;
    }
    // Rethrown to sort by type. A CoreMethodException, such as the core's own error or a wrong
    // result type, passes unchanged; anything else is wrapped as "transport_error" with its text
    // as details. A failed send settles only the completer, so its entry in pending_ is removed
    // here.
    try {
        std::rethrow_exception(failure);
    } catch (const CoreMethodException&) {
        removePending(id, completer, false);
        throw;
    } catch (...) {
        removePending(id, completer, true);
        throw CoreMethodException("transport_error",
                                  "Unable to send " + std::string(coreMethodWireName(method)) + " to Core",
                                  Json(errorText(failure).toStdString()));
    }
}

// Waits for the reply with a time-out that slides while the core keeps answering other calls. With
// t = 5 s the hard cap is min(15, 35) = 15 s. If the call began 6 s ago and the last reply came 2
// s ago, soft is 5 - 2 = 3 s and hard 15 - 6 = 9 s, so it waits 3 s more. With no reply since the
// call began, soft is simply t minus the time spent. For t = 180 s the cap is 210 s.
QCoro::Task<CoreRpcClient::Outcome> CoreRpcClient::awaitResponse(Completer<Outcome> completer,
                                                                 QElapsedTimer callWatch, milliseconds t,
                                                                 CoreMethod method) {
    const milliseconds hardCap = std::min(3 * t, t + timings_.maxExtension);
    QPointer<CoreRpcClient> self(this);
    while (true) {
        // Looked at before the clock, so an outcome that arrives just as the time runs out still
        // wins. A failure put into the completer is thrown from here.
        if (completer.isCompleted()) {
            // This call is the future's one reader: the value moves out.
            co_return completer.future().takeResult();
        }
        if (!self) {
            throw closedError();
        }
        const milliseconds sinceStart = elapsedOf(callWatch);
        const milliseconds sinceReply = elapsedOf(lastReply_);
        const milliseconds soft = t - std::min(sinceReply, sinceStart);
        const milliseconds hard = hardCap - sinceStart;
        const milliseconds wait = std::min(soft, hard);
        if (wait.count() <= 0) {
            throw CoreTimeoutError(QStringLiteral("Core method %1 timed out").arg(wireName(method)), t);
        }
        // Which of the two ended the wait does not matter: the loop looks at the completer again
        // and works out the time anew, as a reply to another call may have moved the limit.
        co_await whenAny(wait, completer.future());
    }
}

// Does nothing when the entry is already gone, which is the usual case after a reply. The
// completer is settled as absent only if the entry shared its state, so one call cannot complete
// another's.
void CoreRpcClient::removePending(const std::string& id, const Completer<Outcome>& completer,
                                  bool completeAbsent) {
    auto it = pending_.find(id);
    if (it == pending_.end()) {
        return;
    }
    const bool same = it->second.future().stateBase() == completer.future().stateBase();
    pending_.erase(it);
    if (same && completeAbsent) {
        completer.complete(std::nullopt);
    }
}

// Uses no member, which lets a worker run it while the UI thread changes the client. Parse errors
// come back as text instead of being thrown. The "method" key alone decides the kind: a frame with
// both "method" and "id" is a call, not a reply.
CoreRpcClient::ReadFrame CoreRpcClient::readFrame(const QByteArray& payload) {
    try {
        Json json = parseBoundedJson<Json>(payload.constBegin(), payload.constEnd());
        if (!json.is_object()) {
            throw std::invalid_argument("Core transport data is not an object");
        }
        if (json.contains("method")) {
            return CoreMethodCall::fromJson(std::move(json));
        }
        return CoreMethodResponse::fromJson(std::move(json));
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

void CoreRpcClient::handleFrame(const QByteArray& payload) {
    if (closed_) {
        return;
    }
    // A small frame must not overtake a waiting one. With the default limit, 16384 bytes are read
    // here and 16385 go to the worker, but even a 200-byte frame queues behind a large one.
    if (inbound_.empty() && static_cast<std::size_t>(payload.size()) <= inlineFrameLimit_) {
        handleRead(readFrame(payload));
        return;
    }
    inbound_.push_back(Inbound{payload, {}});
    readNext();
}

void CoreRpcClient::readNext() {
    if (reading_ || closed_) {
        return;
    }
    for (Inbound& in : inbound_) {
        if (auto* bytes = std::get_if<QByteArray>(&in.item)) {
            reading_ = true;
            // The bytes move to the worker, which frees them once read (a
            // large buffer costs the freeing thread tens of microseconds);
            // the item stays a frame being read until its result comes.
            reader_.setFuture(runTask(&CoreRpcClient::readFrame, std::move(*bytes)));
            return;
        }
    }
}

void CoreRpcClient::frameRead() {
    reading_ = false;
    if (closed_) {
        return;
    }
    // The order below matters. The result must be stored before readNext() runs, or that would
    // pick the same, now emptied, frame again. readNext() comes before drainInbound() because
    // handling an item may destroy the client, and because the worker can then parse while this
    // thread handles.
    ReadFrame read;
    try {
        read = reader_.future().takeResult();
    } catch (const std::exception& e) {
        read = std::string(e.what());
    }
    // Frames are read in order: the result belongs to the oldest unread one.
    for (Inbound& in : inbound_) {
        if (std::holds_alternative<QByteArray>(in.item)) {
            in.item = std::move(read);
            break;
        }
    }
    readNext();
    drainInbound();
}

void CoreRpcClient::drainInbound() {
    QPointer<CoreRpcClient> self(this);
    // The calls these items complete resume once all of them are handled.
    async_detail::ResumeScope resumeAfterItems;
    // Handling an item can run the sink, which may close or destroy the client, so both are
    // checked on every turn. Each item is taken off the queue before it is handled, so a close()
    // that clears inbound_ leaves it intact.
    while (self && !closed_ && !inbound_.empty() &&
           !std::holds_alternative<QByteArray>(inbound_.front().item)) {
        Inbound in = std::move(inbound_.front());
        inbound_.pop_front();
        if (auto* read = std::get_if<ReadFrame>(&in.item)) {
            handleRead(std::move(*read));
        } else {
            handleEvent(std::get<DesktopTransportEvent>(in.item), &in.pendingIds);
        }
    }
}

void CoreRpcClient::handleRead(ReadFrame read) {
    if (auto* call = std::get_if<CoreMethodCall>(&read)) {
        handleMethodCall(*call);
    } else if (auto* response = std::get_if<CoreMethodResponse>(&read)) {
        handleResponse(std::move(*response));
    } else {
        // An unreadable frame ends no call: if it was a reply, its caller waits until the
        // time-out.
        coreLog(LogLevel::error, QStringLiteral("Failed to parse transport data: ") +
                                     QString::fromStdString(std::get<std::string>(read)));
    }
}

void CoreRpcClient::handleResponse(CoreMethodResponse response) {
    // Comes before the id is looked at: a reply without an id, or to a call that has given up,
    // still shows that the core is answering and extends the others.
    lastReply_.restart();
    if (!response.id) {
        return;
    }
    auto it = pending_.find(*response.id);
    if (it == pending_.end()) {
        return;
    }
    Completer<Outcome> completer = it->second;
    pending_.erase(it);
    // The entry can outlast its outcome, for instance when the send failed and invoke() has not
    // yet removed it. When a reply has both an error and a result, the error wins.
    if (completer.isCompleted()) {
        return;
    }
    if (response.error) {
        completer.failWith(
            CoreMethodException(response.error->code, response.error->message, response.error->details));
    } else {
        completer.complete(std::move(response.result));
    }
}

void CoreRpcClient::handleMethodCall(const CoreMethodCall& call) {
    if (call.method != CoreMethod::message) {
        coreLog(LogLevel::warning, QStringLiteral("Unknown core callback method: ") + wireName(call.method));
        return;
    }
    // The core gets no answer to its callbacks. Absent arguments reach the sink as JSON null.
    if (onMessage_) {
        onMessage_(call.arguments ? *call.arguments : Json());
    }
}

void CoreRpcClient::handleTransportEvent(const DesktopTransportEvent& event) {
    if (closed_) {
        return;
    }
    if (!std::holds_alternative<TransportDisconnected>(event) &&
        !std::holds_alternative<TransportFailed>(event)) {
        return;
    }
    if (inbound_.empty()) {
        handleEvent(event, nullptr);
        return;
    }
    // Frames that came before it are still being read: their replies are
    // handled first, and calls made from now on are not this event's.
    Inbound in{event, {}};
    in.pendingIds.reserve(pending_.size());
    for (const auto& entry : pending_) {
        in.pendingIds.push_back(entry.first);
    }
    inbound_.push_back(std::move(in));
}

void CoreRpcClient::handleEvent(const DesktopTransportEvent& event, const std::vector<std::string>* onlyIds) {
    if (std::holds_alternative<TransportDisconnected>(event)) {
        failPending(CoreMethodException("transport_disconnected", "Core transport disconnected"), onlyIds);
    } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
        failPending(CoreMethodException("transport_error", "Core transport failed",
                                        Json(failed->message.toStdString())),
                    onlyIds);
    }
}

// A null `onlyIds` means every pending call, while an empty list means none. The entries move to a
// local map first, because a failed call may resume and change pending_, which would upset a loop
// over it.
void CoreRpcClient::failPending(const CoreMethodException& exception,
                                const std::vector<std::string>* onlyIds) {
    std::unordered_map<std::string, Completer<Outcome>> pending;
    if (onlyIds == nullptr) {
        pending = std::move(pending_);
        pending_.clear();
    } else {
        for (const auto& id : *onlyIds) {
            if (auto it = pending_.find(id); it != pending_.end()) {
                pending.insert(pending_.extract(it));
            }
        }
    }
    for (auto& [id, completer] : pending) {
        if (!completer.isCompleted()) {
            completer.failWith(exception);
        }
    }
}

QCoro::Task<void> CoreRpcClient::close() {
    if (!closed_) {
        // Set before the calls are failed, so a caller that resumes and tries again is refused
        // instead of being registered anew. A second close() changes nothing.
        closed_ = true;
        failPending(closedError());
        QObject::disconnect(frameSubscription_);
        QObject::disconnect(eventSubscription_);
        // Frames still waiting answer nobody now; a read under way is dropped.
        inbound_.clear();
    }
    co_return;
}

// `error` must hold an exception, since rethrowing a null pointer is undefined.
LogLevel CoreRpcClient::coreFailureLogLevel(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CoreTimeoutError&) {
        return LogLevel::debug;
    } catch (const CoreMethodException& e) {
        return e.isCoreUnavailable() ? LogLevel::debug : LogLevel::warning;
    } catch (...) {
        return LogLevel::warning;
    }
}

}  // namespace brisel
