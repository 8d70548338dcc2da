/*
 * Writes each line to Qt's log on the calling thread, then passes it to the attached sink, if
 * there is one. The mutex guards only the sink, which may be swapped while other threads log.
 */
#include "app/common/common_print.h"

#include "app/common/service_slot.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

namespace brisel {
namespace {
Q_LOGGING_CATEGORY(appLog, "brisel.app", QtDebugMsg)
}

void CommonPrint::log(const QString& text, LogLevel level) {
    const QString line = QStringLiteral("[APP] ") + text;
    switch (level) {
        case LogLevel::debug:
            qCDebug(appLog).noquote() << line;
            break;
        case LogLevel::warning:
            qCWarning(appLog).noquote() << line;
            break;
        case LogLevel::error:
            qCCritical(appLog).noquote() << line;
            break;
        case LogLevel::info:
        case LogLevel::silent:
            qCInfo(appLog).noquote() << line;
            break;
    }
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the call runs without the lock; a sink that itself logs or attaches would
        // otherwise deadlock.
        sink = sink_;
    }
    if (!sink) {
        return;
    }
    // The in-app list is a state cell of the main thread; a line logged on a
    // worker reaches it through the main thread's event queue.
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no queue to post to, so the sink runs right here.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        sink(level, line);
    } else {
        // The captures are copies because log() returns before the queued call runs. A line
        // already queued still reaches its old sink after a detach.
        QMetaObject::invokeMethod(
            app, [sink, level, line] { sink(level, line); }, Qt::QueuedConnection);
    }
}

void CommonPrint::attach(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

CommonPrint& commonPrint() { return ServiceSlot<CommonPrint>::require("commonPrint()"); }

}  // namespace brisel
