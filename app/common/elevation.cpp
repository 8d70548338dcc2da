/*
 * Starts the elevation command as a child process and turns the way it ends into one result. The
 * signal handlers gather output and complete a shared promise, while the coroutine waits on its
 * future and so leaves the event loop free. A failed start is reported by the error handler and
 * every other ending by the finished handler. The coroutine's frame keeps the process object alive
 * until then.
 */
#include "app/common/elevation.h"

#include "app/common/async/future.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <linux/close_range.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace brisel {

namespace {

constexpr qsizetype kOutputTail = 4096;

// Runs in the forked child: only async-signal-safe calls.
void closeInheritedDescriptors() {
    // Marking instead of closing leaves the descriptors usable up to the exec, so the launch code
    // in the child can still use its own. Numbers 0 to 2 are the standard streams and stay open.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Reached when close_range fails, as on a kernel without it or without this flag; the cap
    // bounds the number of calls.
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

QStringList ElevationOptions::defaultCommand() {
    const QString named =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("BRISEL_ELEVATION_COMMAND"));
    // The value is taken whole as one program name; it is not split at spaces into arguments.
    if (!named.isEmpty()) return {named};
    return {QStringLiteral("pkexec")};
}

// command_ is never empty after this, since the default has one entry; run relies on that when it
// takes the front.
Elevation::Elevation(ElevationOptions options)
    : command_(options.command.isEmpty() ? ElevationOptions::defaultCommand() : std::move(options.command)) {}

QCoro::Task<ElevationResult> Elevation::run(QString program, QStringList arguments) const {
    auto process = std::make_shared<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(command_.front());
    // With the command {"pkexec", "--x"}, the program "/bin/p" and the argument "a", pkexec is
    // started with "--x", "/bin/p", "a".
    QStringList all = command_.mid(1);
    all << program << arguments;
    process->setArguments(all);
    // The elevated program gets none of the client's open descriptors (the
    // core pipe's listening socket, connections, files): in the child each
    // is marked to close when the elevation command starts.
    process->setChildProcessModifier(closeInheritedDescriptors);

    // The output is kept to its tail as it arrives, so a chatty program
    // cannot fill memory.
    auto output = std::make_shared<QByteArray>();
    Completer<ElevationResult> done;
    // The handlers hold a raw pointer because a shared one, stored in the process's own
    // connection, would keep the process alive for ever.
    QObject::connect(process.get(), &QProcess::readyRead, process.get(), [p = process.get(), output] {
        output->append(p->readAll());
        // Bytes are dropped from the front: a buffer of 5000 loses its first 904.
        if (output->size() > kOutputTail) output->remove(0, output->size() - kOutputTail);
    });
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(),
                     [p = process.get(), done, command = command_.front()](QProcess::ProcessError error) {
                         // Other errors are left alone: a crash also emits finished, which
                         // completes the result, but a failed start does not.
                         if (error != QProcess::FailedToStart) return;
                         done.complete({ElevationOutcome::unavailable, std::nullopt,
                                        QStringLiteral("the elevation command %1 could not be started: %2")
                                            .arg(command, p->errorString())});
                     });
    QObject::connect(
        process.get(), &QProcess::finished, process.get(),
        [p = process.get(), done, output](int status, QProcess::ExitStatus how) {
            output->append(p->readAll());
            if (output->size() > kOutputTail) output->remove(0, output->size() - kOutputTail);
            const QString text = QString::fromUtf8(*output).trimmed();
            // Tested before the status, which has no meaning after a crash.
            if (how != QProcess::NormalExit) {
                done.complete({ElevationOutcome::unavailable, std::nullopt,
                               text.isEmpty() ? QStringLiteral("the elevation command crashed") : text});
            } else if (status == kDismissedStatus || status == kNotAuthorisedStatus) {
                done.complete({ElevationOutcome::declined, status, text});
            } else {
                done.complete({ElevationOutcome::ran, status, text});
            }
        });
    // Started only after the handlers are connected, so that an immediate failure is not missed.
    process->start(QIODevice::ReadOnly);
    Future<ElevationResult> finished = done.future();
    ElevationResult result = co_await finished;
    co_return result;
}

}  // namespace brisel
