// Pausing on an excluded Wi-Fi network, over NetworkManager on a private bus:
// a connectivity report with Wi-Fi asks the real plugin for the network's
// name, and joining an excluded network stops the core's listener after the
// debounce and asks for a new address check (leaving it starts the listener
// again), as the shell wires the chain.

#include "app/managers/app_state_manager.h"
#include "app/managers/connectivity_manager.h"
#include "app/plugins/plugin_clients.h"
#include "app/providers/derived_state.h"
#include "plugins/wifi_ssid/wifi_ssid.h"
#include "tests/support/network_manager_standin.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace brisel {
namespace {

TEST(ExcludedWifi, JoiningAnExcludedNetworkStopsTheListenerAfterTheDebounce) {
    test::PrivateBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    test::NetworkManagerStandIn networkManager(QStringLiteral("/"));
    ASSERT_TRUE(networkManager.serveOn(bus));
    PluginChannels channels;
    WifiSsidPlugin plugin(bus.connect(QStringLiteral("client")));
    plugin.attach(channels);
    WifiSsidManager ssids(channels);

    int stops = 0;
    int starts = 0;
    int checks = 0;
    AppStateManagerPort appPort;
    appPort.incrementCheckIpNum = [&] { ++checks; };
    appPort.isStart = [] { return true; };
    appPort.stopListener = [&] { ++stops; };
    appPort.startListener = [&] { ++starts; };
    AppStateManager appState(appPort);
    appState.setSuspendDelay(50ms);

    // The shell's glue: the current name against the excluded names.
    const std::vector<std::string> excluded{"Café Wi-Fi"};
    bool suspended = false;
    std::vector<std::optional<std::string>> names;
    ConnectivityManagerPort port;
    port.getSsid = [&ssids] { return ssids.getSsid(); };
    port.setCurrentSsid = [&](std::optional<std::string> ssid) {
        names.push_back(ssid);
        const bool now = suspendedOn(excluded, ssid);
        if (now != suspended) {
            suspended = now;
            appState.onSuspendChanged(now);
        }
    };
    ConnectivityManager connectivity(port);

    // On Wi-Fi without an access point: nothing to pause.
    connectivity.onReport({ConnectionKind::wifi});
    ASSERT_TRUE(test::waitFor([&] { return names.size() == 1; }));
    EXPECT_EQ(names.back(), std::optional<std::string>(""));

    // Joining the excluded network: the listener stops once, after the
    // debounce, not at the report.
    networkManager.setAccessPoint(QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/7"),
                                  QByteArray("Café Wi-Fi"));
    connectivity.onReport({ConnectionKind::wifi, ConnectionKind::ethernet});
    ASSERT_TRUE(test::waitFor([&] { return names.size() == 2; }));
    EXPECT_EQ(names.back(), std::optional<std::string>("Café Wi-Fi"));
    EXPECT_EQ(stops, 0);
    ASSERT_TRUE(test::waitFor([&] { return stops == 1; }));
    EXPECT_EQ(starts, 0);
    // And a new public-address check.
    EXPECT_EQ(checks, 1);

    // Another network: the listener starts again.
    networkManager.setAccessPoint(QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/8"),
                                  QByteArray("Home"));
    connectivity.onReport({ConnectionKind::wifi});
    ASSERT_TRUE(test::waitFor([&] { return starts == 1; }));
    EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace brisel
