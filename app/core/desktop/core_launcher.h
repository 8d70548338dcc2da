#pragma once

// Starting the core for one pipe session: directly as a child process, or
// through the helper service (falling back to the direct start when the
// helper cannot verify or launch the core), and the leases through which the
// lifecycle stops the process again.

#include "app/common/async/future.h"
#include "app/core/desktop/desktop_core_records.h"
#include "app/core/desktop/helper_client.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brisel {

// The core process could not be started.
class CoreProcessStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A core process the client started itself.
class DirectCoreLease final : public CoreProcessLease {
  public:
    DirectCoreLease(QString sessionId, std::unique_ptr<QProcess> process, Future<Unit> finished);
    ~DirectCoreLease() override;

    QString sessionId() const override { return sessionId_; }
    std::int64_t pid() const override { return pid_; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    // Sends the termination request and waits at most `timeout` for the exit,
    // without blocking the event loop. Calls share one stop until a stop ends
    // without a confirmed exit; the next call then asks again.
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds timeout) override;

    bool hasExited() const { return finished_.isCompleted(); }

  private:
    QCoro::Task<CoreProcessStopResult> runStop(std::chrono::milliseconds timeout);

    QString sessionId_;
    std::unique_ptr<QProcess> process_;
    Future<Unit> finished_;
    std::int64_t pid_ = 0;
    std::optional<Future<CoreProcessStopResult>> stopping_;
};

class DirectCoreLauncher final : public CoreProcessLauncher {
  public:
    explicit DirectCoreLauncher(QString corePath) : corePath_(std::move(corePath)) {}

    // Starts the core with the pipe name as its only argument; its standard
    // output is drained, each chunk of its standard error becomes a warning.
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override;

    const QString& corePath() const { return corePath_; }

  private:
    QString corePath_;
};

// A core process the helper service started.
class HelperCoreLease final : public CoreProcessLease {
  public:
    HelperCoreLease(QString sessionId, std::int64_t pid, HelperServiceClient& client)
        : sessionId_(std::move(sessionId)), pid_(pid), client_(client) {}

    QString sessionId() const override { return sessionId_; }
    std::int64_t pid() const override { return pid_; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::helperService; }
    // Asks the helper to stop the session; the helper answers only once the
    // process has ended, so a success confirms the exit. The helper client's
    // own limits bound the call; `timeout` is not used. A success is kept for
    // later calls, a failure is not.
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds timeout) override;

  private:
    QCoro::Task<CoreProcessStopResult> runStop();

    QString sessionId_;
    std::int64_t pid_;
    HelperServiceClient& client_;
    std::optional<Future<CoreProcessStopResult>> stopping_;
};

class HelperServiceLauncher final : public CoreProcessLauncher {
  public:
    explicit HelperServiceLauncher(HelperServiceClient& client) : client_(client) {}

    // On a failed start the helper is asked to stop the session (however that
    // ends), then the start's failure is raised.
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override;

  private:
    HelperServiceClient& client_;
};

// The helper first; the direct start when the helper reports that it could
// not verify or launch the core.
class FallbackCoreLauncher final : public CoreProcessLauncher {
  public:
    FallbackCoreLauncher(std::shared_ptr<CoreProcessLauncher> helper,
                         std::shared_ptr<CoreProcessLauncher> direct)
        : helper_(std::move(helper)), direct_(std::move(direct)) {}

    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override;

  private:
    std::shared_ptr<CoreProcessLauncher> helper_;
    std::shared_ptr<CoreProcessLauncher> direct_;
};

// Chooses the launcher before every start: the fallback launcher when the
// helper is ready, else the direct one.
class HelperServiceLauncherResolver {
  public:
    using ReadinessProbe = std::function<QCoro::Task<HelperServiceReadiness>()>;

    HelperServiceLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct,
                                  std::shared_ptr<CoreProcessLauncher> helper, ReadinessProbe probe)
        : direct_(std::move(direct)), helper_(std::move(helper)), probe_(std::move(probe)) {}

    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve();

  private:
    std::shared_ptr<CoreProcessLauncher> direct_;
    std::shared_ptr<CoreProcessLauncher> helper_;
    ReadinessProbe probe_;
};

}  // namespace brisel
