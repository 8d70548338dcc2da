/*
 * Turns three termination signals and the session manager's commit request into the same
 * "shouldTerminate" call to the client. The signal handler only writes a byte to one end of a
 * socket pair; a notifier on the other end then wakes the event loop, where calling the channel is
 * allowed. The pair is shared by the whole process, because a plain handler function cannot carry
 * an object.
 */
#include "plugins/window_ext/window_ext.h"

#include "app/plugins/plugin_channel.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <sys/socket.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace brisel {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: one byte into the pipe.
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

WindowExtPlugin::WindowExtPlugin(PluginChannels& channels, QObject* parent)
    : QObject(parent), channels_(channels) {
    channels_.setNativeHandler(
        QStringLiteral("window_ext"),
        [](const QString&, const QVariantMap&) -> QCoro::Task<QVariant> { co_return QVariant(); });

    // Made once and left open by the destructor, so a later plugin object uses the same pair.
    if (signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
    }
    if (signalPipe[1] >= 0) {
        notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char buffer[64];
            // Reads until the non-blocking socket is empty, so signals that came close together
            // raise a single request.
            while (::read(signalPipe[1], buffer, sizeof(buffer)) > 0) {
            }
            raiseShouldTerminate();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { raiseShouldTerminate(); });
    }
}

WindowExtPlugin::~WindowExtPlugin() {
    struct sigaction action {};
    // With the default action back, a later signal ends the process.
    action.sa_handler = SIG_DFL;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void WindowExtPlugin::raiseShouldTerminate() {
    auto call = channels_.callClient(QStringLiteral("window_ext"), QStringLiteral("shouldTerminate"));
    Q_UNUSED(call);
}

}  // namespace brisel
