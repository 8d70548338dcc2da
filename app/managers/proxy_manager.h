#pragma once

// Keeps the desktop's proxy setting in step with the proxy state: set while
// the proxy runs (not suspended) with the system-proxy option on, cleared
// otherwise. Updates run strictly one after the other in the order of the
// changes, never two at once. Clearing puts back what the user had: the
// plugin restores the settings it recorded before our first change, and with
// no record it changes nothing, so a start never wipes the user's own proxy.

#include "app/common/async/future.h"
#include "app/models/view_state.h"
#include "app/providers/actions/serial_task_scheduler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace brisel {

struct ProxyManagerPort {
    // The proxy plugin; absent: no plugin, nothing is asked.
    std::function<QCoro::Task<bool>(int port, QStringList bypass)> startProxy;
    std::function<QCoro::Task<bool>()> stopProxy;
};

class ProxyManager : public QObject {
    Q_OBJECT
  public:
    explicit ProxyManager(ProxyManagerPort port, QObject* parent = nullptr);
    ~ProxyManager() override;

    // Appends the update for `state` to the chain.
    void scheduleUpdate(const ProxyState& state);
    // Completes when every scheduled update has ended.
    Future<Unit> idle() const { return updates_.idle(); }
    bool busy() const { return updates_.pending() > 0; }

  private:
    QCoro::Task<void> updateProxy(ProxyState state);

    ProxyManagerPort port_;
    SerialTaskScheduler updates_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
