#pragma once

// Delay tests of the proxies page: one proxy (through the selections of the
// groups it names, to the proxy finally in use) and a whole group in
// consecutive batches, never more calls in flight than one batch, then one
// raise of the sort counter. Everything runs on the UI thread; the ports
// reach the state through the container, so a test goes on after its page
// is gone.

#include "app/models/core_data.h"
#include "app/models/core_messages.h"
#include "app/tasks/proxy_groups.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class StateContainer;
class CoreController;

struct DelayTesterPorts {
    std::function<std::vector<Group>()> groups;
    // The current profile's choices; empty without one.
    std::function<SelectedMap()> selections;
    // The given URL when not blank, else the application's test URL.
    std::function<std::string(const std::optional<std::string>&)> realTestUrl;
    std::function<QCoro::Task<Delay>(std::string url, std::string name)> getDelay;
    std::function<void(const Delay&)> setDelay;
    std::function<void()> addSortNum;
    // A failed test's line: a debug line when the core is unavailable or
    // timed out, a warning otherwise.
    std::function<void(const QString& line, bool warning)> log;
};

// The container's cells and actions, over `core` (none: the process-wide
// controller).
DelayTesterPorts delayTesterPortsOf(StateContainer& container, CoreController* core = nullptr);

class DelayTester {
  public:
    explicit DelayTester(DelayTesterPorts ports) : ports_(std::move(ports)) {}

    // Never fails: a failed test leaves -1 for its proxy and URL.
    QCoro::Task<void> proxyDelayTest(Proxy proxy, std::optional<std::string> testUrl);
    // Batches of kDelayBatch in list order, then the sort counter once.
    QCoro::Task<void> delayTest(std::vector<Proxy> proxies, std::optional<std::string> testUrl);

  private:
    DelayTesterPorts ports_;
};

}  // namespace brisel
