#pragma once

// The native half of the "window_ext" channel on Linux. The corner preference
// has no effect here; the request to end the application ("shouldTerminate")
// is raised on SIGTERM, SIGINT and SIGHUP (through a self-pipe into the event
// loop) and on the session manager's request to save its data at log-out.

#include <QObject>

class QSocketNotifier;

namespace brisel {

class PluginChannels;

class WindowExtPlugin : public QObject {
    Q_OBJECT
  public:
    explicit WindowExtPlugin(PluginChannels& channels, QObject* parent = nullptr);
    ~WindowExtPlugin() override;

  private:
    void raiseShouldTerminate();

    PluginChannels& channels_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace brisel
