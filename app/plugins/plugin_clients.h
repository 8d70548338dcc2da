#pragma once

// The client halves of the three native plugins: the system proxy (channel
// "proxy"), the window extension ("window_ext") and the Wi-Fi name
// ("wifi_ssid").

#include "app/plugins/plugin_channel.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <vector>

namespace brisel {

class ProxyPlugin {
  public:
    explicit ProxyPlugin(PluginChannels& channels) : channels_(channels) {}

    // Sets the desktop's proxy to the local mixed port with `bypassDomain`;
    // a port outside 1..65535 answers false without asking the plugin, and a
    // missing answer counts as false.
    QCoro::Task<bool> startProxy(int port, QStringList bypassDomain);
    QCoro::Task<bool> stopProxy();

  private:
    PluginChannels& channels_;
};

class WindowExtListener {
  public:
    virtual ~WindowExtListener() = default;
    virtual void onShouldTerminate() {}
};

class WindowExtManager {
  public:
    // Installs the handler of the native side's calls on `channels`.
    explicit WindowExtManager(PluginChannels& channels);

    void addListener(WindowExtListener* listener);
    void removeListener(WindowExtListener* listener);
    // Asks for rounded (true) or square corners; the answer is ignored.
    QCoro::Task<void> setWindowCornerPreference(bool round);

  private:
    PluginChannels& channels_;
    std::vector<WindowExtListener*> listeners_;
};

class WifiSsidManager {
  public:
    explicit WifiSsidManager(PluginChannels& channels) : channels_(channels) {}
    // The name of the Wi-Fi network the computer is on; channel errors pass
    // to the caller.
    QCoro::Task<QString> getSsid();

  private:
    PluginChannels& channels_;
};

}  // namespace brisel
