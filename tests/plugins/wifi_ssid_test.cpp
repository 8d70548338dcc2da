#include "plugins/wifi_ssid/wifi_ssid.h"

#include "app/plugins/plugin_clients.h"
#include "tests/common/task_util.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// A private bus of the test's own.
class PrivateBus {
  public:
    bool start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return false;
        }
        process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        if (!process_.waitForStarted()) {
            return false;
        }
        test::waitFor([&] { return process_.canReadLine() || process_.state() != QProcess::Running; });
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
        return !address_.isEmpty();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("nm"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        process_.kill();
        process_.waitForFinished();
    }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    QProcess process_;
    QString address_;
};

// A small NetworkManager: an ethernet device and a Wi-Fi device whose active
// access point is `accessPoint` ("/" for none).
class NetworkManagerStandIn : public QDBusVirtualObject {
  public:
    explicit NetworkManagerStandIn(QString accessPoint) : accessPoint_(std::move(accessPoint)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString base = QStringLiteral("/org/freedesktop/NetworkManager");
        if (message.member() == QLatin1String("GetDevices")) {
            const QList<QDBusObjectPath> devices{QDBusObjectPath(base + QStringLiteral("/Devices/1")),
                                                 QDBusObjectPath(base + QStringLiteral("/Devices/2"))};
            connection.send(message.createReply(QVariant::fromValue(devices)));
            return true;
        }
        if (message.member() == QLatin1String("Get") && message.arguments().size() == 2) {
            const QString path = message.path();
            const QString name = message.arguments().at(1).toString();
            QVariant value;
            if (name == QLatin1String("DeviceType")) {
                value = QVariant::fromValue(uint(path.endsWith(QLatin1String("/2")) ? 2 : 1));
            } else if (name == QLatin1String("ActiveAccessPoint")) {
                value = QVariant::fromValue(QDBusObjectPath(accessPoint_));
            } else if (name == QLatin1String("Ssid")) {
                value = QByteArray("Café Wi-Fi");
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        return false;
    }

  private:
    QString accessPoint_;
};

class WifiSsidTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
        }
    }
    void serve(const QString& accessPoint) {
        standIn_ = std::make_unique<NetworkManagerStandIn>(accessPoint);
        QDBusConnection nm = bus_.connect(QStringLiteral("nm"));
        ASSERT_TRUE(nm.registerVirtualObject(QStringLiteral("/org/freedesktop/NetworkManager"),
                                             standIn_.get(), QDBusConnection::SubPath));
        ASSERT_TRUE(nm.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
    }
    QString ask() {
        PluginChannels channels;
        WifiSsidPlugin plugin(bus_.connect(QStringLiteral("client")));
        plugin.attach(channels);
        WifiSsidManager manager(channels);
        return test::runTask(manager.getSsid());
    }

    PrivateBus bus_;
    std::unique_ptr<NetworkManagerStandIn> standIn_;
};

TEST_F(WifiSsidTest, NameOfTheActiveAccessPoint) {
    serve(QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/7"));
    EXPECT_EQ(ask(), QStringLiteral("Café Wi-Fi"));
}

TEST_F(WifiSsidTest, NoAccessPointGivesAnEmptyName) {
    serve(QStringLiteral("/"));
    EXPECT_EQ(ask(), QString());
}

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
