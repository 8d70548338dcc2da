#pragma once

// NetworkManager on a private D-Bus bus of the test's own: a dbus-daemon
// child and a small NetworkManager object tree (an Ethernet device and a
// Wi-Fi device whose active access point, and its name, the test sets).

#include "tests/support/test_util.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace brisel::test {

// A private bus of the test's own; every connection made through it is
// closed when it goes.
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
        waitFor([&] { return process_.canReadLine() || process_.state() != QProcess::Running; });
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
        return !address_.isEmpty();
    }
    ~PrivateBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        process_.kill();
        process_.waitForFinished();
    }
    QDBusConnection connect(const QString& name) {
        if (!names_.contains(name)) {
            names_ << name;
        }
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    QProcess process_;
    QString address_;
    QStringList names_;
};

// The NetworkManager of `PrivateBus::connect("nm")`: an Ethernet device and
// a Wi-Fi device whose active access point is `accessPoint` ("/" for none).
class NetworkManagerStandIn : public QDBusVirtualObject {
  public:
    explicit NetworkManagerStandIn(QString accessPoint, QByteArray ssid = QByteArray("Café Wi-Fi"))
        : accessPoint_(std::move(accessPoint)), ssid_(std::move(ssid)) {}

    // Joins another network (or none with "/").
    void setAccessPoint(QString accessPoint, QByteArray ssid) {
        accessPoint_ = std::move(accessPoint);
        ssid_ = std::move(ssid);
    }

    // Registers the object tree and the service name on `bus`.
    bool serveOn(PrivateBus& bus) {
        QDBusConnection nm = bus.connect(QStringLiteral("nm"));
        return nm.registerVirtualObject(QStringLiteral("/org/freedesktop/NetworkManager"), this,
                                        QDBusConnection::SubPath) &&
               nm.registerService(QStringLiteral("org.freedesktop.NetworkManager"));
    }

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
                value = ssid_;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        return false;
    }

  private:
    QString accessPoint_;
    QByteArray ssid_;
};

}  // namespace brisel::test
