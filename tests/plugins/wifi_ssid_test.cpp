#include "plugins/wifi_ssid/wifi_ssid.h"

#include "app/plugins/plugin_clients.h"
#include "tests/common/task_util.h"
#include "tests/support/network_manager_standin.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

class WifiSsidTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
        }
    }
    // A failed assertion leaves only this helper and not the calling test.
    void serve(const QString& accessPoint) {
        standIn_ = std::make_unique<test::NetworkManagerStandIn>(accessPoint);
        ASSERT_TRUE(standIn_->serveOn(bus_));
    }
    QString ask() {
        PluginChannels channels;
        WifiSsidPlugin plugin(bus_.connect(QStringLiteral("client")));
        plugin.attach(channels);
        WifiSsidManager manager(channels);
        return test::runTask(manager.getSsid());
    }

    test::PrivateBus bus_;
    std::unique_ptr<test::NetworkManagerStandIn> standIn_;
};

TEST_F(WifiSsidTest, NameOfTheActiveAccessPoint) {
    serve(QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/7"));
    EXPECT_EQ(ask(), QStringLiteral("Café Wi-Fi"));
}

TEST_F(WifiSsidTest, NoAccessPointGivesAnEmptyName) {
    // The path "/" is how NetworkManager says that there is no such object.
    serve(QStringLiteral("/"));
    EXPECT_EQ(ask(), QString());
}

// The bus is running but serve is not called, so nobody owns the service; that must be an error
// and not an empty name.
TEST_F(WifiSsidTest, NetworkManagerAbsentIsAnError) {
    try {
        ask();
        FAIL() << "an answer without NetworkManager";
    } catch (const PluginChannelError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("networkManagerUnavailable"));
    }
}

}  // namespace
}  // namespace brisel
