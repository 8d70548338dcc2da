#pragma once

// What the outgoing HTTP of the process needs to know of the global state:
// whether the proxy runs, whether it is suspended (an excluded Wi-Fi), the
// core's mixed port and the user's user-agent setting. The global state
// stores a fresh snapshot whenever one of them changes; readers on any
// thread get a consistent snapshot without locking.

#include <QString>

#include <memory>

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

// The process-wide snapshot.
std::shared_ptr<const NetworkContext> networkContext();
void setNetworkContext(NetworkContext context);

}  // namespace brisel
