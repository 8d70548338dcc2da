/*
 * Turns typed calls into channel calls with a method name and an argument map, and converts the
 * QVariant that comes back. Calls in the other direction reach the window manager through the
 * handler it registers on construction, which passes them on to its listeners. Errors thrown by a
 * channel are not caught here and surface where the task is awaited.
 */
#include "app/plugins/plugin_clients.h"

#include <algorithm>

namespace brisel {

QCoro::Task<bool> ProxyPlugin::startProxy(int port, QStringList bypassDomain) {
    if (port < 1 || port > 65535) {
        co_return false;
    }
    auto call =
        channels_.invoke(QStringLiteral("proxy"), QStringLiteral("StartProxy"),
                         {{QStringLiteral("port"), port}, {QStringLiteral("bypassDomain"), bypassDomain}});
    const QVariant answer = co_await call;
    // An invalid QVariant, the channel's "no answer", gives false.
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<bool> ProxyPlugin::stopProxy() {
    auto call = channels_.invoke(QStringLiteral("proxy"), QStringLiteral("StopProxy"));
    const QVariant answer = co_await call;
    co_return answer.isValid() && answer.toBool();
}

WindowExtManager::WindowExtManager(PluginChannels& channels) : channels_(channels) {
    // A channel has one client handler, so a second manager on the same channels takes over these
    // calls. The lambda holds `this`: the manager must stay at its address while the channel can
    // call it.
    channels_.setClientHandler(QStringLiteral("window_ext"),
                               [this](const QString& method, const QVariantMap&) -> QCoro::Task<QVariant> {
                                   if (method == QLatin1String("shouldTerminate")) {
                                       // A copy: a listener may remove itself.
                                       const auto listeners = listeners_;
                                       // A listener added during the round waits for the next one;
                                       // one removed during it is still called.
                                       for (WindowExtListener* listener : listeners) {
                                           listener->onShouldTerminate();
                                       }
                                   }
                                   // "taskbarCreated" and anything else: nothing to do.
                                   co_return QVariant();
                               });
}

// Stores the bare pointer without taking ownership; adding a listener twice gets it called twice.
void WindowExtManager::addListener(WindowExtListener* listener) { listeners_.push_back(listener); }

void WindowExtManager::removeListener(WindowExtListener* listener) {
    // Drops every entry of the listener; an unknown one changes nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

QCoro::Task<void> WindowExtManager::setWindowCornerPreference(bool round) {
    auto call = channels_.invoke(QStringLiteral("window_ext"), QStringLiteral("setWindowCornerPreference"),
                                 {{QStringLiteral("round"), round}});
    co_await call;
}

QCoro::Task<QString> WifiSsidManager::getSsid() {
    auto call = channels_.invoke(QStringLiteral("wifi_ssid"), QStringLiteral("getSsid"));
    const QVariant answer = co_await call;
    // No answer becomes an empty string.
    co_return answer.toString();
}

}  // namespace brisel
