#pragma once

// The native half of the "wifi_ssid" channel on Linux: the name of the
// active access point's network, asked of NetworkManager over D-Bus.

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>

namespace brisel {

class PluginChannels;

class WifiSsidPlugin {
  public:
    // `bus`: NetworkManager's bus (the system bus; tests give a private one).
    explicit WifiSsidPlugin(QDBusConnection bus = QDBusConnection::systemBus()) : bus_(std::move(bus)) {}

    void attach(PluginChannels& channels);

    // The SSID of the first Wi-Fi device's active access point; empty when no
    // device has one. Throws PluginChannelError("networkManagerUnavailable")
    // when NetworkManager does not answer.
    QCoro::Task<QString> ssid();

  private:
    QDBusConnection bus_;
};

}  // namespace brisel
