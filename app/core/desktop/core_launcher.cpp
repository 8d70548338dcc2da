/*
 * Starts the core process for a pipe name and session id, and returns a lease through which it is
 * stopped. DirectCoreLauncher runs it as a child QProcess that its lease then owns;
 * HelperServiceLauncher asks a helper service to do it. FallbackCoreLauncher tries the helper and
 * turns to the direct way on certain refusals, and the resolver picks that pair or the direct
 * launcher alone by probing the helper. In both leases, stops that overlap share one run through
 * stopping_, which is cleared when a stop fails so that a later one can try again.
 */
#include "app/core/desktop/core_launcher.h"

#include "app/core/core_log.h"

#include <QStringDecoder>

namespace brisel {

// Needs a process that has already started, or there is no id to read. pid_ reads the member
// because the parameter is moved from, so process_ must be declared before it.
DirectCoreLease::DirectCoreLease(QString sessionId, std::unique_ptr<QProcess> process, Future<Unit> finished)
    : sessionId_(std::move(sessionId)),
      process_(std::move(process)),
      finished_(std::move(finished)),
      pid_(process_->processId()) {}

DirectCoreLease::~DirectCoreLease() {
    if (process_ && !finished_.isCompleted() && process_->state() != QProcess::NotRunning) {
        // Destroying a running QProcess waits for it; let it go on its own
        // instead and reap it when it ends.
        QProcess* orphan = process_.release();
        // Drops the handlers made in start() first; done after the next line, it would also drop
        // the deletion. finished_ therefore stays open when a running process is let go.
        QObject::disconnect(orphan, nullptr, nullptr, nullptr);
        QObject::connect(orphan, &QProcess::finished, orphan, &QObject::deleteLater);
        orphan->kill();
    }
}

// The first caller's time-out holds for everyone who joins; a joining caller's own is not used.
QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop(std::chrono::milliseconds timeout) {
    if (!stopping_) {
        Future<CoreProcessStopResult> run = futureOf(runStop(timeout));
        // A stop that ended at once without a confirmed exit is not kept.
        if (!(run.isCompleted() && !run.result().exitConfirmed)) {
            stopping_ = run;
        }
        co_return co_await run;
    }
    // A copy, because runStop() may reset stopping_ while this caller waits.
    const Future<CoreProcessStopResult> shared = *stopping_;
    co_return co_await shared;
}

// `stopped` says that a request was sent, `exitConfirmed` that the end was seen. A process that
// ignores the request until the time-out gives true and false; one that had already ended gives
// false and true.
QCoro::Task<CoreProcessStopResult> DirectCoreLease::runStop(std::chrono::milliseconds timeout) {
    CoreProcessStopResult result;
    if (!finished_.isCompleted() && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        result.stopped = true;
    }
    result.exitConfirmed = finished_.isCompleted() || co_await waitFor(finished_, timeout);
    if (!result.exitConfirmed) {
        // The next stop sends the request again and waits again.
        stopping_.reset();
    }
    co_return result;
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::start(QString pipeName,
                                                                         QString sessionId) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(corePath_);
    process->setArguments({pipeName});
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    process->setProcessChannelMode(QProcess::SeparateChannels);

    QProcess* p = process.get();
    Completer<Unit> started;
    Completer<Unit> finished;
    // Connected before start(), so that no early signal is missed. The lambdas hold copies of the
    // completers, and with `p` as context they are disconnected when the process object is
    // destroyed.
    QObject::connect(p, &QProcess::started, p, [started] { started.complete(Unit{}); });
    QObject::connect(p, &QProcess::errorOccurred, p, [started, p](QProcess::ProcessError error) {
        // Other errors, such as a crash, come after a successful start and are left to the
        // finished signal.
        if (error == QProcess::FailedToStart) {
            started.failWith(CoreProcessStartError(QStringLiteral("Unable to start Core process %1: %2")
                                                       .arg(p->program(), p->errorString())
                                                       .toStdString()));
        }
    });
    QObject::connect(p, &QProcess::finished, p, [finished] { finished.complete(Unit{}); });
    // The output is read and thrown away, or it would pile up in the QProcess buffer.
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [p] { p->readAllStandardOutput(); });
    QObject::connect(p, &QProcess::readyReadStandardError, p, [p] {
        const QByteArray chunk = p->readAllStandardError();
        // Strict UTF-8: a chunk that does not decode (also one that splits a
        // character) is dropped rather than logged garbled.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8(chunk);
        if (!utf8.hasError() && !text.isEmpty()) {
            coreLog(LogLevel::warning, text);
        }
    });

    process->start();
    // Throws CoreProcessStartError if the program could not be started; the process object then
    // goes with this coroutine and no lease is made.
    co_await started.future();
    co_return std::make_shared<DirectCoreLease>(std::move(sessionId), std::move(process), finished.future());
}

// The time-out is ignored: the wait lasts as long as the helper client's call. A run that failed
// at once is not kept, so the next stop asks again.
QCoro::Task<CoreProcessStopResult> HelperCoreLease::stop(std::chrono::milliseconds) {
    if (!stopping_) {
        Future<CoreProcessStopResult> run = futureOf(runStop());
        if (!run.isFailed()) {
            stopping_ = run;
        }
        co_return co_await run;
    }
    const Future<CoreProcessStopResult> shared = *stopping_;
    co_return co_await shared;
}

QCoro::Task<CoreProcessStopResult> HelperCoreLease::runStop() {
    std::exception_ptr error;
    try {
        const HelperStopResponse answer = co_await client_.stop(sessionId_);
        // Any answer counts as a confirmed exit, even one that says nothing was stopped.
        co_return CoreProcessStopResult{answer.stopped, true};
    } catch (...) {
        error = std::current_exception();
    }
    // A later stop asks the helper again.
    stopping_.reset();
    std::rethrow_exception(error);
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> HelperServiceLauncher::start(QString pipeName,
                                                                            QString sessionId) {
    // A catch block cannot contain co_await, so the failure is kept and the clean-up runs after
    // it. The helper may have started the core although its answer was lost, hence the stop for
    // the same session.
    std::exception_ptr error;
    try {
        const HelperStartResponse started = co_await client_.start(pipeName, sessionId);
        co_return std::make_shared<HelperCoreLease>(started.sessionId, started.pid, client_);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        co_await client_.stop(sessionId);
    } catch (...) {
        // Only a clean-up attempt; the start's failure is what counts.
    }
    std::rethrow_exception(error);
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> FallbackCoreLauncher::start(QString pipeName,
                                                                           QString sessionId) {
    try {
        co_return co_await helper_->start(pipeName, sessionId);
    } catch (const HelperServiceException& e) {
        // "forbidden": this user is not the one who installed the helper.
        if (e.code() != QLatin1String("coreVerificationFailed") &&
            e.code() != QLatin1String("processLaunchFailed") && e.code() != QLatin1String("forbidden")) {
            throw;
        }
        coreLog(LogLevel::warning,
                QStringLiteral("Helper could not start the Core (%1); falling back to direct Core")
                    .arg(e.toString()));
    }
    co_return co_await direct_->start(pipeName, sessionId);
}

// Probes anew on every call, so a helper that becomes ready later is picked up by the next
// resolve.
QCoro::Task<std::shared_ptr<CoreProcessLauncher>> HelperServiceLauncherResolver::resolve() {
    const HelperServiceReadiness readiness = co_await probe_();
    if (readiness == HelperServiceReadiness::ready) {
        co_return std::make_shared<FallbackCoreLauncher>(helper_, direct_);
    }
    // QCoro moves out of an lvalue handed to co_return: hand it a copy.
    co_return std::shared_ptr<CoreProcessLauncher>(direct_);
}

}  // namespace brisel
