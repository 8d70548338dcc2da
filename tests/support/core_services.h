#pragma once

// The program's own services in a fresh home with the stand-in core started
// and initialised: what every suite that drives the core through the whole
// stack starts from.

#include "app/core/core_controller.h"
#include "app/services/app_services.h"
#include "tests/core_standin/loopback_servers.h"
#include "tests/support/build_paths.h"
#include "tests/support/task_await.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace brisel::test {

// The setup of services living below `dir`: home, key file, a free helper
// port and a generous call timeout for busy test machines.
inline AppServicesSetup coreServicesSetup(const QTemporaryDir& dir) {
    AppServicesSetup setup;
    setup.locations = AppPath::Locations{dir.filePath(QStringLiteral("home")), QDir::tempPath(), std::nullopt,
                                         brisel::test::programPath("")};
    setup.keyFile = dir.filePath(QStringLiteral("keys/user.key")).toStdString();
    setup.helper.port = unusedPort();
    // The stand-in's initialisation takes seconds in a sanitizer build, and
    // far longer on a machine running many tests at once.
    setup.core.rpcTimings.defaultTimeout = kCoreStartBudget;
    return setup;
}

// Starts the services and the stand-in core over the IPC bridge; false when
// the core did not initialise.
inline bool startCoreServices(std::unique_ptr<AppServices>& services, AppServicesSetup setup) {
    services = std::make_unique<AppServices>(std::move(setup));
    services->ipcBridge().init(brisel::test::programPath("") + QStringLiteral("/") +
                               IpcBridge::libraryFileName());
    QDir().mkpath(appPath().profilesPath());
    const auto wait = kCoreStartBudget;
    auto starting = futureOf(coreController().start());
    if (!settle(starting, wait) || starting.isFailed()) {
        return false;
    }
    auto initialising = futureOf(coreController().init(10));
    return settle(initialising, wait) && !initialising.isFailed() && initialising.result();
}

}  // namespace brisel::test
