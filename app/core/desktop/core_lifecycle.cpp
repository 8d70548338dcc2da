/*
 * Drives one core process and its pipe session towards the newest request. submit() numbers each
 * request, queues it, stores it as latest_ and wakes waiting steps; a single worker coroutine then
 * loops, letting reconcile() stop or start a session and settling queued requests by revision. A
 * newer request can arrive while a start is suspended, so the start steps ask wanted() again after
 * waiting and stop the launched process when it is no longer needed. Transport events enter from
 * the side: the loss of a running session becomes a published failure plus a cleanup that the
 * worker awaits before its next pass. When a start attempt or a lost session leaves a process
 * whose exit was not confirmed, unconfirmed_ keeps its lease and later starts fail until the
 * lifecycle is closed.
 */
#include "app/core/desktop/core_lifecycle.h"

#include "app/core/core_errors.h"

#include <QDeadlineTimer>

namespace brisel {

namespace {

// Rethrows the error to test its type, since an exception_ptr cannot be inspected directly. The
// pointer must not be null; callers pass a captured exception.
bool isLifecycleFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Waits for the core to connect: the first of a connected event, a transport
// failure, the end of the binding's events, or the time-out decides.
class DesktopCoreLifecycle::ConnectionWaiter {
  public:
    ConnectionWaiter(DesktopCoreTransportBinding& binding, std::chrono::milliseconds limit) {
        // The callbacks capture this copy, which completes the same future as done_, and so need
        // no pointer to the waiter itself.
        const Completer<TransportConnected> done = done_;
        events_ = QObject::connect(
            &binding, &DesktopCoreTransportBinding::event, &binding,
            [done](const DesktopTransportEvent& event) {
                if (const auto* connected = std::get_if<TransportConnected>(&event)) {
                    done.complete(*connected);
                } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
                    // A transport failure may come without an exception; its message is then
                    // wrapped, so that the future fails with a real one.
                    done.fail(failed->error ? failed->error
                                            : std::make_exception_ptr(CoreStateError(failed->message)));
                }
            });
        closed_ =
            QObject::connect(&binding, &DesktopCoreTransportBinding::eventStreamClosed, &binding, [done] {
                done.failWith(CoreStateError(QStringLiteral("Core transport closed before connection")));
            });
        timer_ = async_detail::TimerHub::forThread().schedule(limit, [done, limit] {
            done.failWith(CoreTimeoutError(QStringLiteral("Core transport connection timed out"), limit));
        });
    }
    ConnectionWaiter(const ConnectionWaiter&) = delete;
    ConnectionWaiter& operator=(const ConnectionWaiter&) = delete;
    ~ConnectionWaiter() { cancel(); }

    Future<TransportConnected> future() const { return done_.future(); }

    // Runs more than once on a successful start: after the session is published, again in
    // startSession(), and in the destructor. It does not settle the future, so a wait on an
    // undecided one would not end after this.
    void cancel() {
        QObject::disconnect(events_);
        QObject::disconnect(closed_);
        async_detail::TimerHub::forThread().cancel(timer_);
        timer_ = 0;
    }

  private:
    Completer<TransportConnected> done_;
    QMetaObject::Connection events_;
    QMetaObject::Connection closed_;
    int timer_ = 0;
};

// One start attempt: its session id, the launched lease (released at most
// once, or kept by the session), and the connection waiter.
struct DesktopCoreLifecycle::StartAttempt {
    // Lives in the coroutine frame of startSession(), which passes it by reference to the steps it
    // awaits; what they set here is still readable after they throw.
    QString sessionId;
    std::shared_ptr<CoreProcessLease> lease;
    bool released = false;
    std::unique_ptr<ConnectionWaiter> waiter;
};

DesktopCoreLifecycle::DesktopCoreLifecycle(std::shared_ptr<HelperServiceLauncherResolver> resolver,
                                           TransportFactory transportFactory, DesktopCoreTimeouts timeouts,
                                           SessionIdMaker sessionIds)
    : transportFactory_(std::move(transportFactory)),
      resolver_(std::move(resolver)),
      timeouts_(timeouts),
      sessionIds_(std::move(sessionIds)) {
    // The factory parameter has been moved from by now, so the member is called.
    binding_ = std::make_unique<DesktopCoreTransportBinding>(transportFactory_());
    transportSubscription_ = connect(binding_.get(), &DesktopCoreTransportBinding::event, this,
                                     &DesktopCoreLifecycle::handleTransportEvent);
}

// Cut by hand because QObject's own disconnection comes after the members are destroyed; an event
// from the binding during that time would reach a half-destroyed object.
DesktopCoreLifecycle::~DesktopCoreLifecycle() { QObject::disconnect(transportSubscription_); }

Future<CoreLifecycleResult> DesktopCoreLifecycle::start() { return submit(Target::running); }

Future<CoreLifecycleResult> DesktopCoreLifecycle::restart() { return submit(Target::restarted); }

Future<CoreLifecycleResult> DesktopCoreLifecycle::close() {
    // The future is kept because a second submit() would be refused: the first close has already
    // set closed_.
    if (!closing_) {
        closing_ = submit(Target::closed);
    }
    return *closing_;
}

Future<CoreLifecycleResult> DesktopCoreLifecycle::submit(Target target) {
    if (closed_) {
        return Future<CoreLifecycleResult>::failed(std::make_exception_ptr(
            makeFailure(QStringLiteral("lifecycle_closed"), DesktopCorePhase::closed, revision_)));
    }
    // Set after the check above, so the close itself is accepted and every later request is
    // refused.
    if (target == Target::closed) {
        closed_ = true;
    }
    // Revisions order the requests: a start and then a restart get 1 and 2, and settling "up to 2"
    // covers both. A refused request uses no number.
    const Intent intent{++revision_, target};
    PendingCommand command{intent, Completer<CoreLifecycleResult>()};
    pending_.push_back(command);
    latest_ = intent;
    // Wake every wait that watches for a newer request.
    const Completer<Unit> woken = wake_;
    // The new completer is in place before the old one completes, so a woken step that waits again
    // gets a pending future and not the one just completed. latest_ is already updated, so
    // wanted() answers for the new request.
    wake_ = Completer<Unit>();
    woken.complete(Unit{});
    ensureWorker();
    return command.completer.future();
}

void DesktopCoreLifecycle::ensureWorker() {
    if (workerRunning_) {
        return;
    }
    // Set before the call because a QCoro task starts running at once; the worker may even finish
    // inside the call and clear the flag, which a later assignment would overwrite.
    workerRunning_ = true;
    futureOf(runWorker());
}

QCoro::Task<void> DesktopCoreLifecycle::runWorker() {
    while (!pending_.empty()) {
        if (cleanup_) {
            // Copied, because the completion callback resets cleanup_ while this wait may still be
            // using it.
            const Future<Unit> cleanup = *cleanup_;
            co_await cleanup;
        }
        // Read after the cleanup wait, so requests made meanwhile are taken into this pass.
        const Intent intent = latest_;
        std::exception_ptr error;
        try {
            const Achievement achievement = co_await reconcile(intent);
            // Compared with the latest target, not with the one this pass began with. If a restart
            // arrives while a start is still launching, the fresh session satisfies both and
            // nothing is launched twice. If the result does not fit, the requests stay queued and
            // the loop runs again.
            if (satisfies(achievement, latest_.target)) {
                completeCommands(latest_);
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            continue;
        }
        std::exception_ptr failure = error;
        if (!isLifecycleFailure(error)) {
            failure = std::make_exception_ptr(
                makeFailure(QStringLiteral("lifecycle_error"), state_->phase(), intent.revision, error));
        }
        // Nothing newer came in, so the failure is the current state and every queued request
        // fails with it. Otherwise only requests up to this pass's revision fail: if pass 1 fails
        // while revision 2 waits, 2 stays queued for the next round.
        if (latest_.revision == intent.revision) {
            publish(std::make_shared<DesktopCoreFailed>());
            failCommands(intent.revision, failure);
        } else if (latest_.target != Target::closed) {
            failCommands(intent.revision, failure);
        }
        // A newer close completes the older requests itself.
    }
    // There is no suspension between the empty check and this line, so no request can slip in
    // between and be left without a worker.
    workerRunning_ = false;
}

// A session that was already running satisfies a start but not a restart, which needs a fresh one.
bool DesktopCoreLifecycle::satisfies(Achievement achievement, Target target) {
    switch (target) {
        case Target::running:
            return achievement == Achievement::runningExisting || achievement == Achievement::runningFresh;
        case Target::restarted:
            return achievement == Achievement::runningFresh;
        case Target::stopped:
            return achievement == Achievement::idle;
        case Target::closed:
            return achievement == Achievement::closed;
    }
    return false;
}

// Completes the given request and all older ones. The intent may be latest_ itself, so its
// revision is read before anything completes.
void DesktopCoreLifecycle::completeCommands(const Intent& intent) {
    std::vector<PendingCommand> done;
    std::vector<PendingCommand> rest;
    for (auto& command : pending_) {
        (command.intent.revision <= intent.revision ? done : rest).push_back(command);
    }
    // The queue is settled before the first completion, so a caller that reacts with a new request
    // appends to the remaining queue and not to one being walked or replaced.
    pending_ = std::move(rest);
    for (const auto& command : done) {
        command.completer.complete(CoreLifecycleResult{});
    }
}

void DesktopCoreLifecycle::failCommands(std::int64_t revision, const std::exception_ptr& failure) {
    std::vector<PendingCommand> failed;
    std::vector<PendingCommand> rest;
    for (auto& command : pending_) {
        (command.intent.revision <= revision ? failed : rest).push_back(command);
    }
    pending_ = std::move(rest);
    for (const auto& command : failed) {
        command.completer.fail(failure);
    }
}

// Tells whether the newest request still calls for a running core. The answer can change across
// any co_await, so it must not be remembered over one.
bool DesktopCoreLifecycle::wanted() const {
    return latest_.target == Target::running || latest_.target == Target::restarted;
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::reconcile(Intent intent) {
    // Brings the process to the state the intent asks for and reports what was reached, which may
    // be less: idle means that a newer request cut the work short, and the worker then goes round
    // again.
    if (unconfirmed_) {
        if (intent.target != Target::closed) {
            // Until the lifecycle is closed, nothing starts beside a process
            // whose exit was never confirmed.
            throw makeFailure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::failed,
                              intent.revision, nullptr, std::nullopt, unconfirmed_);
        }
        co_await stopUnconfirmedLease();
    }
    switch (intent.target) {
        case Target::closed: {
            if (session_) {
                co_await stopSession(*session_, intent.revision, /*tolerant=*/true);
            }
            // Unsubscribed before the binding closes, so events caused by the closing no longer
            // reach the handler.
            QObject::disconnect(transportSubscription_);
            co_await binding_->close();
            // Published before streamsClosed_ is set, because publish() emits nothing afterwards;
            // the closed state is thus the last one observers receive.
            publish(std::make_shared<DesktopCoreClosed>());
            streamsClosed_ = true;
            emit streamsClosed();
            co_return Achievement::closed;
        }
        case Target::running:
            if (session_ && state_->phase() == DesktopCorePhase::running) {
                co_return Achievement::runningExisting;
            }
            [[fallthrough]];
        case Target::restarted:
            if (session_) {
                // A session held in any other state is one whose stop failed.
                co_await stopSession(*session_, intent.revision, /*tolerant=*/closed_);
            }
            // Stopping may have taken a while; a close that came in meanwhile makes a new launch
            // pointless.
            if (!wanted()) {
                co_return Achievement::idle;
            }
            co_return (co_await startSession(intent.revision)) ? Achievement::runningFresh
                                                               : Achievement::idle;
        case Target::stopped:
            break;
    }
    co_return Achievement::idle;
}

QCoro::Task<bool> DesktopCoreLifecycle::startSession(std::int64_t revision) {
    StartAttempt attempt;
    // Each attempt gets its own id, against which the launched lease is checked.
    attempt.sessionId = sessionIds_();
    publish(std::make_shared<DesktopCoreStarting>());
    std::exception_ptr error;
    try {
        const bool started = co_await runStartSteps(revision, attempt);
        if (attempt.waiter) {
            attempt.waiter->cancel();
        }
        co_return started;
    } catch (...) {
        // Only stored here, because co_await is not allowed inside a catch block and the lease
        // still has to be stopped.
        error = std::current_exception();
    }
    std::exception_ptr releaseError;
    // Reached with a lease in hand when, for example, the connection wait timed out. Steps that
    // already tried to release it have set the flag, so the stop is not repeated.
    if (attempt.lease && !attempt.released) {
        try {
            co_await releaseLease(attempt, revision);
        } catch (...) {
            releaseError = std::current_exception();
        }
    }
    if (attempt.waiter) {
        attempt.waiter->cancel();
    }
    // An unconfirmed stop outranks the original error, since it decides whether later starts are
    // possible.
    if (releaseError) {
        std::rethrow_exception(releaseError);
    }
    if (isLifecycleFailure(error)) {
        std::rethrow_exception(error);
    }
    // When the launch itself failed there is no lease, and the failure carries no process details.
    throw makeFailure(QStringLiteral("start_failed"), DesktopCorePhase::starting, revision, error,
                      std::nullopt, attempt.lease);
}

// Returns true with the session published, or false when the core is no longer wanted; in that
// case a launched process has been stopped first. Errors are thrown to startSession(), which
// releases whatever is left.
QCoro::Task<bool> DesktopCoreLifecycle::runStartSteps(std::int64_t revision, StartAttempt& attempt) {
    if (!co_await ensureTransportReady()) {
        co_return false;
    }
    const std::shared_ptr<CoreProcessLauncher> launcher = co_await resolver_->resolve();
    if (!wanted()) {
        co_return false;
    }
    // Armed before the launch: the connection time-out covers the launch too.
    attempt.waiter = std::make_unique<ConnectionWaiter>(*binding_, timeouts_.coreConnection);
    const Future<TransportConnected> arrival = attempt.waiter->future();
    attempt.lease = co_await launcher->start(binding_->transport().pipeName(), attempt.sessionId);
    // Here and below the release comes before the throw; if the stop is not confirmed,
    // releaseLease() throws its own failure in place of this one.
    if (attempt.lease->sessionId() != attempt.sessionId) {
        co_await releaseLease(attempt, revision);
        throw makeFailure(QStringLiteral("session_mismatch"), DesktopCorePhase::starting, revision, nullptr,
                          std::nullopt, attempt.lease);
    }
    if (!wanted()) {
        co_await releaseLease(attempt, revision);
        co_return false;
    }
    while (true) {
        const Future<Unit> wake = wake_.future();
        // No limit is given because the waiter's timer already fails `arrival`. A wake-up by
        // another start or a restart leaves the core wanted, so the loop takes the new wake future
        // and waits on.
        const int index = co_await whenAny(std::nullopt, arrival, wake);
        if (index == 0) {
            break;
        }
        if (!wanted()) {
            co_await releaseLease(attempt, revision);
            co_return false;
        }
    }
    // Raises the failure if the arrival ended in one; index 0 means decided, not connected.
    const TransportConnected connected = arrival.result();
    if (!wanted()) {
        co_await releaseLease(attempt, revision);
        co_return false;
    }
    // The peer on the pipe must be the launched process. With 4120 launched and 5000 connected the
    // attempt fails, and so does a peer whose id is unknown.
    if (!connected.pid || static_cast<std::int64_t>(*connected.pid) != attempt.lease->pid()) {
        co_await releaseLease(attempt, revision);
        const QString peer = connected.pid ? QString::number(*connected.pid) : QStringLiteral("null");
        throw makeFailure(
            QStringLiteral("peer_pid_mismatch"), DesktopCorePhase::starting, revision,
            std::make_exception_ptr(CoreStateError(
                QStringLiteral("Expected Core PID %1, connected %2").arg(attempt.lease->pid()).arg(peer))),
            connected.generation, attempt.lease);
    }
    const DesktopCoreSession session(attempt.sessionId, attempt.lease, connected.generation);
    // The session and its disconnect record are set before the running state is published, because
    // the disconnect handling started from that state relies on both.
    session_ = session;
    disconnect_ = std::make_shared<SessionDisconnect>(
        SessionDisconnect{session.id(), session.connectionGeneration(), Completer<Unit>()});
    attempt.released = true;  // the session keeps the lease
    publish(std::make_shared<DesktopCoreRunning>(session));
    attempt.waiter->cancel();
    // The connection may have ended between its event and this step; the
    // session is then already lost.
    const auto& current = binding_->connectedEvent();
    if (!current || current->generation != connected.generation) {
        // The start still counts as achieved; the loss is reported through the state and the
        // failure signal.
        handleUnexpectedDisconnect(session, QStringLiteral("unexpected_disconnect"), nullptr);
    }
    co_return true;
}

QCoro::Task<void> DesktopCoreLifecycle::releaseLease(StartAttempt& attempt, std::int64_t revision) {
    // Set before the stop, so startSession() does not stop the lease a second time when this
    // throws. A normal return means that the exit was confirmed.
    attempt.released = true;
    const std::shared_ptr<CoreProcessLease> lease = attempt.lease;
    CoreProcessStopResult result;
    std::exception_ptr error;
    try {
        result = co_await lease->stop(timeouts_.processStop);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Keeping the lease makes reconcile() refuse further starts until the close.
        unconfirmed_ = lease;
        throw makeFailure(QStringLiteral("process_cleanup_failed"), DesktopCorePhase::stopping, revision,
                          error, std::nullopt, lease);
    }
    if (result.exitConfirmed) {
        if (unconfirmed_ == lease) {
            unconfirmed_.reset();
        }
        co_return;
    }
    unconfirmed_ = lease;
    throw makeFailure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision,
                      nullptr, std::nullopt, lease);
}

QCoro::Task<bool> DesktopCoreLifecycle::ensureTransportReady() {
    const DesktopTransportState state = binding_->state();
    // A connection without a session is left over from an earlier core, so it is replaced along
    // with failed and closed transports.
    if (state == DesktopTransportState::failed || state == DesktopTransportState::closed ||
        (state == DesktopTransportState::connected && !session_)) {
        co_await binding_->replace(transportFactory_());
    }
    const DesktopTransportState now = binding_->state();
    if (now == DesktopTransportState::ready || now == DesktopTransportState::connected) {
        co_return true;
    }
    const Future<Unit> opening = binding_->transport().openFuture();
    // One deadline covers all rounds, so wake-ups do not extend it: with a limit of 5 s and a
    // wake-up after 2 s, the next wait gets 3 s.
    const QDeadlineTimer deadline(timeouts_.transportOpen);
    while (true) {
        const Future<Unit> wake = wake_.future();
        const int index =
            co_await whenAny(std::chrono::milliseconds(deadline.remainingTime()), opening, wake);
        if (index == 0) {
            opening.result();  // raises a failed opening
            co_return true;
        }
        // A negative index means that the time ran out before either future completed.
        if (index < 0) {
            throw CoreTimeoutError(QStringLiteral("Core transport open timed out"), timeouts_.transportOpen);
        }
        if (!wanted()) {
            co_return false;
        }
    }
}

// Takes the session by value, since clearSession() resets the member that callers pass. When not
// tolerant, a failed stop throws and leaves session_ set, so the next start tries the stop again.
QCoro::Task<void> DesktopCoreLifecycle::stopSession(DesktopCoreSession session, std::int64_t revision,
                                                    bool tolerant) {
    // Leaving the running state first keeps the disconnect caused by this stop from being reported
    // as a lost session.
    publish(std::make_shared<DesktopCoreStopping>());
    // Held locally, because clearSession() drops the member while the record is still needed
    // below.
    const std::shared_ptr<SessionDisconnect> disconnect = disconnectFor(session);
    CoreProcessStopResult result;
    std::exception_ptr error;
    try {
        result = co_await session.lease()->stop(timeouts_.processStop);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (isLifecycleFailure(error)) {
            std::rethrow_exception(error);
        }
        if (tolerant) {
            clearSession(session);
            co_return;
        }
        throw makeFailure(QStringLiteral("stop_failed"), DesktopCorePhase::stopping, revision, error,
                          std::nullopt, nullptr, session);
    }
    if (!result.exitConfirmed) {
        if (tolerant) {
            clearSession(session);
            co_return;
        }
        throw makeFailure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision,
                          nullptr, std::nullopt, nullptr, session);
    }
    if (!disconnect->recorded.isCompleted()) {
        // Give the transport a turn of the loop to report the disconnect.
        const Completer<Unit> turn;
        async_detail::post([turn] { turn.complete(Unit{}); });
        co_await whenAny(std::nullopt, disconnect->recorded.future(), turn.future());
    }
    clearSession(session);
    // While closing no replacement is made, as the close shuts the binding anyway.
    if (!disconnect->recorded.isCompleted() && !closed_) {
        // The old connection may linger; the next start gets a fresh pipe.
        co_await binding_->replace(transportFactory_());
    }
}

QCoro::Task<void> DesktopCoreLifecycle::stopUnconfirmedLease() {
    const std::shared_ptr<CoreProcessLease> lease = unconfirmed_;
    try {
        co_await lease->stop(timeouts_.processStop);
    } catch (...) {
        // Closing goes on whatever the outcome.
    }
    // Only a close gets here, and later requests are refused, so dropping the lease cannot let a
    // new core start beside the old process.
    unconfirmed_.reset();
}

// Does not pass on a failed stop, as no request is waiting for it; the lease is kept instead, and
// the next start fails in reconcile().
QCoro::Task<void> DesktopCoreLifecycle::cleanUpLostSession(std::shared_ptr<CoreProcessLease> lease) {
    bool confirmed = false;
    try {
        confirmed = (co_await lease->stop(timeouts_.processStop)).exitConfirmed;
    } catch (...) {
        confirmed = false;
    }
    if (!confirmed) {
        unconfirmed_ = lease;
    }
}

std::shared_ptr<DesktopCoreLifecycle::SessionDisconnect> DesktopCoreLifecycle::disconnectFor(
    const DesktopCoreSession& session) {
    // Reuses the existing record, so a disconnect already noted for this session is not forgotten.
    if (disconnect_ && disconnect_->sessionId == session.id()) {
        return disconnect_;
    }
    disconnect_ = std::make_shared<SessionDisconnect>(
        SessionDisconnect{session.id(), session.connectionGeneration(), Completer<Unit>()});
    return disconnect_;
}

void DesktopCoreLifecycle::clearSession(const DesktopCoreSession& session) {
    // Ids are compared so that clearing an old session leaves a newer one in place.
    if (session_ && session_->id() == session.id()) {
        session_.reset();
    }
    if (disconnect_ && disconnect_->sessionId == session.id()) {
        disconnect_.reset();
    }
}

void DesktopCoreLifecycle::handleTransportEvent(const DesktopTransportEvent& event) {
    const auto* disconnected = std::get_if<TransportDisconnected>(&event);
    if (disconnected && disconnect_) {
        // Recorded in any state, because stopSession() waits for it after the state has left
        // running.
        disconnect_->record(disconnected->generation);
    }
    const auto running = std::dynamic_pointer_cast<const DesktopCoreRunning>(state_);
    if (!running) {
        return;
    }
    const DesktopCoreSession session = running->session();
    // Only the session's own connection counts: a session on generation 3 ignores a late
    // disconnect of generation 2.
    if (disconnected && disconnected->generation == session.connectionGeneration()) {
        handleUnexpectedDisconnect(session, QStringLiteral("unexpected_disconnect"), nullptr);
    } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
        handleUnexpectedDisconnect(
            session, QStringLiteral("transport_failed"),
            failed->error ? failed->error : std::make_exception_ptr(CoreStateError(failed->message)));
    }
}

void DesktopCoreLifecycle::handleUnexpectedDisconnect(const DesktopCoreSession& session, const QString& code,
                                                      std::exception_ptr cause) {
    // Handles a loss once; repeated reports find the session gone or its cleanup under way. The
    // argument must not refer to session_ itself, because clearSession() empties that before the
    // argument is used again.
    if (cleanup_ || !session_ || session_->id() != session.id()) {
        return;
    }
    clearSession(session);
    const DesktopCoreFailure lost = makeFailure(code, DesktopCorePhase::running, revision_, std::move(cause),
                                                std::nullopt, nullptr, session);
    publish(std::make_shared<DesktopCoreFailed>());
    if (!streamsClosed_) {
        emit failure(lost);
    }
    const Future<Unit> cleanup = futureOf(cleanUpLostSession(session.lease()));
    if (cleanup.isCompleted()) {
        return;
    }
    // Makes the worker wait, so no new core is launched while the lost one is still being stopped.
    cleanup_ = cleanup;
    cleanup.onCompleted([this, cleanup] {
        // Compares the shared states, so the end of this cleanup cannot erase a later one.
        if (cleanup_ && cleanup_->stateBase() == cleanup.stateBase()) {
            cleanup_.reset();
        }
    });
}

DesktopCoreFailure DesktopCoreLifecycle::makeFailure(const QString& code, DesktopCorePhase phase,
                                                     std::int64_t revision, std::exception_ptr cause,
                                                     std::optional<std::int64_t> generation,
                                                     const std::shared_ptr<CoreProcessLease>& lease,
                                                     const std::optional<DesktopCoreSession>& session) const {
    std::optional<QString> sessionId;
    std::optional<CoreProcessOwner> owner;
    std::optional<std::int64_t> pid;
    // A session takes precedence over a lease, and a generation passed in over the session's own.
    // With a lease alone the generation stays empty unless given, as it is for a peer id mismatch.
    if (session) {
        sessionId = session->id();
        owner = session->owner();
        pid = session->pid();
        if (!generation) {
            generation = session->connectionGeneration();
        }
    } else if (lease) {
        sessionId = lease->sessionId();
        owner = lease->owner();
        pid = lease->pid();
    }
    return DesktopCoreFailure(code, phase, revision, sessionId, owner, pid, generation, std::move(cause));
}

void DesktopCoreLifecycle::publish(std::shared_ptr<const DesktopCoreState> state) {
    // Stored before the signal, so a handler that asks state() sees the new value; after the close
    // the state is still kept but no longer announced.
    state_ = std::move(state);
    if (!streamsClosed_) {
        emit stateChanged(state_);
    }
}

}  // namespace brisel
