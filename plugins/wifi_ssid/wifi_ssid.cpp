/*
 * Answers "getSsid" by walking NetworkManager's D-Bus objects one step after another: the device
 * list, each device's type, a Wi-Fi device's active access point and finally that access point's
 * Ssid. Each step is an asynchronous call that the coroutine awaits, so the event loop keeps
 * running in the meantime. An error reply at one of these steps becomes a PluginChannelError and
 * ends the walk, while a device of another type, or one without an access point, is merely passed
 * over.
 */
#include "plugins/wifi_ssid/wifi_ssid.h"

#include "app/plugins/plugin_channel.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace brisel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
constexpr unsigned kWifiDevice = 2;

[[noreturn]] void unavailable(const QString& why) {
    throw PluginChannelError(QStringLiteral("networkManagerUnavailable"),
                             QStringLiteral("NetworkManager did not answer: ") + why);
}

// The connection and the message are taken by value, so the coroutine's frame keeps them alive
// while it is suspended. After 5000 ms without an answer Qt delivers an error reply, which throws
// here like other D-Bus errors.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message) {
    QDBusPendingCall pending = bus.asyncCall(message, 5000);
    auto waiting = qCoro(pending).waitForFinished();
    co_await waiting;
    const QDBusMessage reply = pending.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        unavailable(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    }
    co_return reply;
}

QCoro::Task<QVariant> property(QDBusConnection bus, QString path, QString interface, QString name) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << interface << name;
    auto asking = call(bus, message);
    const QDBusMessage reply = co_await asking;
    // The invalid QVariant given for an empty reply reads as type 0, an empty path or an empty
    // name in ssid(), so no caller needs its own check.
    if (reply.arguments().isEmpty()) {
        co_return QVariant();
    }
    co_return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

QString objectPath(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) {
        return qvariant_cast<QDBusObjectPath>(value).path();
    }
    return value.toString();
}

}  // namespace

void WifiSsidPlugin::attach(PluginChannels& channels) {
    channels.setNativeHandler(QStringLiteral("wifi_ssid"),
                              [this](const QString& method, const QVariantMap&) -> QCoro::Task<QVariant> {
                                  if (method != QLatin1String("getSsid")) {
                                      co_return QVariant();
                                  }
                                  auto asking = ssid();
                                  co_return QVariant(co_await asking);
                              });
}

QCoro::Task<QString> WifiSsidPlugin::ssid() {
    if (!bus_.isConnected()) {
        unavailable(QStringLiteral("no connection to its bus"));
    }
    QDBusMessage devicesCall = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/NetworkManager"), kService, QStringLiteral("GetDevices"));
    auto listing = call(bus_, devicesCall);
    const QDBusMessage devicesReply = co_await listing;
    QList<QDBusObjectPath> devices;
    if (!devicesReply.arguments().isEmpty()) {
        const QVariant value = devicesReply.arguments().first();
        // The list can come still marshalled, to be streamed out, or already converted to a list;
        // both forms are taken.
        if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            qvariant_cast<QDBusArgument>(value) >> devices;
        } else {
            devices = qvariant_cast<QList<QDBusObjectPath>>(value);
        }
    }
    for (const QDBusObjectPath& device : devices) {
        auto typeOf =
            property(bus_, device.path(), kService + QStringLiteral(".Device"), QStringLiteral("DeviceType"));
        if ((co_await typeOf).toUInt() != kWifiDevice) {
            continue;
        }
        auto activeOf = property(bus_, device.path(), kService + QStringLiteral(".Device.Wireless"),
                                 QStringLiteral("ActiveAccessPoint"));
        const QString accessPoint = objectPath(co_await activeOf);
        // D-Bus has no null object path, so "/" stands for "no access point".
        if (accessPoint.isEmpty() || accessPoint == QLatin1String("/")) {
            continue;
        }
        auto ssidOf =
            property(bus_, accessPoint, kService + QStringLiteral(".AccessPoint"), QStringLiteral("Ssid"));
        // An SSID is raw bytes, not text; bytes that are not UTF-8 turn into replacement
        // characters.
        co_return QString::fromUtf8((co_await ssidOf).toByteArray());
    }
    co_return QString();
}

}  // namespace brisel
