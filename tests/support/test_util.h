#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace brisel::test {

// A start of the stand-in core (the process, its connection and opening the
// geo data at initialisation) takes seconds in a sanitizer build and far
// longer on a machine running many tests at once: waits on a start or an
// initialisation get this budget, not the shorter defaults.
inline constexpr std::chrono::seconds kCoreStartBudget{90};

// Spins the event loop until `done` holds or `timeout` passes; returns `done()`.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop until the events posted before this call (and the
// events those post in turn, a few rounds deep) have been handled.
inline bool drainPostedEvents(int rounds = 4) {
    for (int round = 0; round < rounds; ++round) {
        auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
        if (!waitFor([&] { return *reached; })) {
            return false;
        }
    }
    return true;
}

// Waits on the event loop until a worker's future has finished. (Its own
// waitForFinished may run a task not yet started on the calling thread,
// beside the worker that owns the task's resources.)
template <class Future>
inline bool finish(const Future& future, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return waitFor([&] { return future.isFinished(); }, timeout);
}

// Waits on the event loop until `process` is no longer running; true at once
// when it has already finished. (QProcess::waitForFinished answers false for
// a process whose end the event loop has already taken in.)
inline bool waitForExit(QProcess& process, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return waitFor([&] { return process.state() == QProcess::NotRunning; }, timeout);
}

// A report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer
// in what a child process printed.
inline bool sanitizerReportIn(const QByteArray& output) {
    return output.contains("ERROR: AddressSanitizer") || output.contains("ERROR: LeakSanitizer") ||
           output.contains("runtime error:") || output.contains("SUMMARY: UndefinedBehaviorSanitizer");
}

// The end of a child a test started with its standard error kept
// (QProcess::SeparateChannels, the default): waits until it has ended by
// itself, then expects a normal exit with `exitCode` and no sanitizer report
// in its output (shown when a check fails). A child still running after
// `timeout` fails the test and is killed.
inline void expectCleanExit(QProcess& process, int exitCode = 0,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    if (!waitForExit(process, timeout)) {
        ADD_FAILURE() << "the child process did not end; its output:\n"
                      << process.readAllStandardError().toStdString();
        process.kill();
        waitForExit(process);
        return;
    }
    const QByteArray output = process.readAllStandardError();
    EXPECT_FALSE(sanitizerReportIn(output)) << output.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(process.exitCode(), exitCode) << output.toStdString();
}

// Kills a child and waits for its end; what it printed before must hold no
// sanitizer report.
inline void killAndCheck(QProcess& process) {
    process.kill();
    waitForExit(process);
    const QByteArray output = process.readAllStandardError();
    EXPECT_FALSE(sanitizerReportIn(output)) << output.toStdString();
}

}  // namespace brisel::test
