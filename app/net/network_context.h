#pragma once

// What the outgoing HTTP of the process needs to know of the global state:
// whether the proxy runs, whether it is suspended (an excluded Wi-Fi), the
// core's mixed port and the user's user-agent setting. The global state
// stores a fresh snapshot whenever one of them changes; readers on any
// thread get a consistent snapshot without locking.

#include <QString>

#include <atomic>
#include <memory>
#include <utility>

namespace brisel {

struct NetworkContext {
    bool running = false;
    bool suspended = false;
    int mixedPort = 7890;
    QString globalUa{};  // the user's "global-ua" setting, as typed
    QString version{};   // the installed version; empty: the built one

    // The user agent of subscription downloads: the trimmed setting when it
    // holds more than white space, else the package's own.
    QString userAgent() const;
    // The installed version, `version` or the built one.
    QString installedVersion() const;

    bool operator==(const NetworkContext&) const = default;
};

// Holds the current snapshot. One per run, installed by AppServices; tests
// install their own (see app/common/service_slot.h).
class NetworkContextStore {
  public:
    std::shared_ptr<const NetworkContext> get() const { return current_.load(); }
    void set(NetworkContext context) {
        current_.store(std::make_shared<const NetworkContext>(std::move(context)));
    }

  private:
    std::atomic<std::shared_ptr<const NetworkContext>> current_{std::make_shared<const NetworkContext>()};
};

// The installed store's snapshot; a default context while none is installed.
std::shared_ptr<const NetworkContext> networkContext();
// Replaces the installed store's snapshot.
void setNetworkContext(NetworkContext context);

}  // namespace brisel
