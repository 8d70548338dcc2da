#pragma once

// Two tests on a network interface, used to pick the local address to show.

#include <QHostAddress>
#include <QString>

#include <vector>

namespace brisel {

struct NetworkInterfaceExt {
    // At least one of the addresses is an IPv4 address.
    static bool includesIPv4(const std::vector<QHostAddress>& addresses) {
        for (const auto& address : addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                return true;
            }
        }
        return false;
    }

    // The lower-cased name contains "wlan" or "wi-fi", or is "en0" or "eth0".
    static bool isWifi(const QString& name) {
        const QString lower = name.toLower();
        return lower.contains(QLatin1String("wlan")) || lower.contains(QLatin1String("wi-fi")) ||
               lower == QLatin1String("en0") || lower == QLatin1String("eth0");
    }
};

}  // namespace brisel
