#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

namespace brisel::test {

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

// Waits on the event loop until `process` is no longer running; true at once
// when it has already finished. (QProcess::waitForFinished answers false for
// a process whose end the event loop has already taken in.)
inline bool waitForExit(QProcess& process, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return waitFor([&] { return process.state() == QProcess::NotRunning; }, timeout);
}

}  // namespace brisel::test
