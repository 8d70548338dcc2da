#pragma once

// The run of the proxy core process and of its pipe session. Requests (start,
// restart, close) only record the newest wish; one worker works towards the
// latest request: it readies the pipe transport, picks a launcher, launches
// the core with a fresh session id, waits for the core to connect with the
// launched process's id, and holds the result as the running session. A
// running session that is lost is reported on `failures`.
//
// Everything runs on the UI thread's event loop. The object must outlive the
// completion of its close request.

#include "app/common/async/future.h"
#include "app/core/desktop/core_launcher.h"
#include "app/core/desktop/desktop_core_records.h"
#include "app/core/desktop/desktop_core_transport_binding.h"
#include "app/core/desktop/ipc_core_transport.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisel {

class DesktopCoreLifecycle : public QObject {
    Q_OBJECT
  public:
    using TransportFactory = std::function<std::shared_ptr<IPCCoreTransport>()>;
    using SessionIdMaker = std::function<QString()>;

    // Makes the first transport at once and binds it.
    DesktopCoreLifecycle(std::shared_ptr<HelperServiceLauncherResolver> resolver,
                         TransportFactory transportFactory, DesktopCoreTimeouts timeouts = {},
                         SessionIdMaker sessionIds = createCoreSessionId);
    ~DesktopCoreLifecycle() override;

    // Each completes once a state satisfying it has been reached (a request
    // that a later one superseded completes with the later one), or fails
    // with DesktopCoreFailure.
    Future<CoreLifecycleResult> start();
    Future<CoreLifecycleResult> restart();
    // Final. Every call returns the first call's future.
    Future<CoreLifecycleResult> close();

    DesktopCoreTransportBinding& binding() const { return *binding_; }
    std::shared_ptr<const DesktopCoreState> state() const { return state_; }
    const DesktopCoreTimeouts& timeouts() const { return timeouts_; }
    // The unconfirmed lease (a process whose exit was never confirmed).
    std::shared_ptr<CoreProcessLease> unconfirmedLease() const { return unconfirmed_; }

  signals:
    // `states`: every published state, until the close.
    void stateChanged(std::shared_ptr<const brisel::DesktopCoreState> state);
    // `failures`: lost running sessions ("unexpected_disconnect",
    // "transport_failed"), until the close.
    void failure(const brisel::DesktopCoreFailure& failure);
    // Both streams are closed; nothing follows.
    void streamsClosed();

  private:
    enum class Target { running, restarted, stopped, closed };
    enum class Achievement { runningExisting, runningFresh, idle, closed };

    struct Intent {
        std::int64_t revision = 0;
        Target target = Target::stopped;
    };
    struct PendingCommand {
        Intent intent;
        Completer<CoreLifecycleResult> completer;
    };
    struct SessionDisconnect {
        QString sessionId;
        std::int64_t generation = 0;
        Completer<Unit> recorded;
        void record(std::int64_t gen) {
            if (gen == generation && !recorded.isCompleted()) {
                recorded.complete(Unit{});
            }
        }
    };
    class ConnectionWaiter;
    struct StartAttempt;

    Future<CoreLifecycleResult> submit(Target target);
    void ensureWorker();
    QCoro::Task<void> runWorker();
    QCoro::Task<Achievement> reconcile(Intent intent);
    static bool satisfies(Achievement achievement, Target target);
    void completeCommands(const Intent& intent);
    void failCommands(std::int64_t revision, const std::exception_ptr& failure);
    bool wanted() const;

    QCoro::Task<bool> startSession(std::int64_t revision);
    QCoro::Task<bool> runStartSteps(std::int64_t revision, StartAttempt& attempt);
    QCoro::Task<void> releaseLease(StartAttempt& attempt, std::int64_t revision);
    QCoro::Task<bool> ensureTransportReady();
    QCoro::Task<void> stopSession(DesktopCoreSession session, std::int64_t revision, bool tolerant);
    QCoro::Task<void> stopUnconfirmedLease();
    QCoro::Task<void> cleanUpLostSession(std::shared_ptr<CoreProcessLease> lease);
    std::shared_ptr<SessionDisconnect> disconnectFor(const DesktopCoreSession& session);
    void clearSession(const DesktopCoreSession& session);

    void handleTransportEvent(const DesktopTransportEvent& event);
    void handleUnexpectedDisconnect(const DesktopCoreSession& session, const QString& code,
                                    std::exception_ptr cause);

    DesktopCoreFailure makeFailure(const QString& code, DesktopCorePhase phase, std::int64_t revision,
                                   std::exception_ptr cause = nullptr,
                                   std::optional<std::int64_t> generation = std::nullopt,
                                   const std::shared_ptr<CoreProcessLease>& lease = nullptr,
                                   const std::optional<DesktopCoreSession>& session = std::nullopt) const;
    void publish(std::shared_ptr<const DesktopCoreState> state);

    TransportFactory transportFactory_;
    std::shared_ptr<HelperServiceLauncherResolver> resolver_;
    DesktopCoreTimeouts timeouts_;
    SessionIdMaker sessionIds_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    bool streamsClosed_ = false;
    std::vector<PendingCommand> pending_;
    QMetaObject::Connection transportSubscription_;
    std::shared_ptr<const DesktopCoreState> state_ = DesktopCoreIdle::instance();
    std::optional<DesktopCoreSession> session_;
    std::shared_ptr<SessionDisconnect> disconnect_;
    bool workerRunning_ = false;
    std::optional<Future<Unit>> cleanup_;
    std::shared_ptr<CoreProcessLease> unconfirmed_;
    std::optional<Future<CoreLifecycleResult>> closing_;
    std::int64_t revision_ = 0;
    Intent latest_;
    Completer<Unit> wake_;
    bool closed_ = false;
};

}  // namespace brisel
