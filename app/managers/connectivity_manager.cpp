/*
 * Turns the system's network signals into settled lists of connection kinds. A signal only
 * restarts a single-shot timer; when the timer runs out, the interfaces are read afresh, so the
 * kinds come from QNetworkInterface and not from the signal. A list that differs from the last one
 * goes on to onReport, which starts or clears the SSID through the port and then hands the list to
 * the port's reaction.
 */
#include "app/managers/connectivity_manager.h"

#include "app/common/async/future.h"
#include "app/common/common_print.h"

#include <QNetworkInformation>

#include <algorithm>

namespace brisel {

QString connectionKindName(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::wifi:
            return QStringLiteral("ConnectivityResult.wifi");
        case ConnectionKind::ethernet:
            return QStringLiteral("ConnectivityResult.ethernet");
        case ConnectionKind::vpn:
            return QStringLiteral("ConnectivityResult.vpn");
        case ConnectionKind::mobile:
            return QStringLiteral("ConnectivityResult.mobile");
        case ConnectionKind::bluetooth:
            return QStringLiteral("ConnectivityResult.bluetooth");
        case ConnectionKind::other:
            return QStringLiteral("ConnectivityResult.other");
        case ConnectionKind::none:
            return QStringLiteral("ConnectivityResult.none");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

// Kinds keep the order in which the interfaces first show them, each once, and the list is never
// empty. A running Wi-Fi card, a second one and tun0 give {wifi, vpn}.
std::vector<ConnectionKind> connectionKindsOf(const QList<QNetworkInterface>& interfaces) {
    std::vector<ConnectionKind> kinds;
    auto add = [&](ConnectionKind kind) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    };
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack)) {
            continue;
        }
        // The name is tested before the type, so a tunnel counts as vpn whatever type the system
        // gives it.
        const QString name = interface.name();
        if (name.startsWith(QLatin1String("tun")) || name.startsWith(QLatin1String("wg")) ||
            name.startsWith(QLatin1String("ppp"))) {
            add(ConnectionKind::vpn);
            continue;
        }
        switch (interface.type()) {
            case QNetworkInterface::Wifi:
                add(ConnectionKind::wifi);
                break;
            case QNetworkInterface::Ethernet:
                add(ConnectionKind::ethernet);
                break;
            // Interface types without a case of their own, mobile and Bluetooth ones included, are
            // reported as other.
            default:
                add(ConnectionKind::other);
                break;
        }
    }
    if (kinds.empty()) {
        kinds.push_back(ConnectionKind::none);
    }
    return kinds;
}

ConnectivityManager::ConnectivityManager(ConnectivityManagerPort port, QObject* parent)
    : QObject(parent), port_(std::move(port)) {
    // Several reports of one change (reachability, transport) come as one.
    settle_.setSingleShot(true);
    // Starting a running timer begins the wait again: signals at 0 and 150 ms give one report at
    // about 350 ms.
    settle_.setInterval(200);
    connect(&settle_, &QTimer::timeout, this, &ConnectivityManager::reportNow);
}

void ConnectivityManager::listen() {
    // The state at start counts as the first report.
    settle_.start();
    // The timer is already running here, so a system without a backend still gets its first
    // report, but no later one from a signal.
    if (!QNetworkInformation::loadDefaultBackend()) {
        commonPrint().log(QStringLiteral("no connectivity reports on this system"), LogLevel::warning);
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this, [this] { settle_.start(); });
    connect(information, &QNetworkInformation::transportMediumChanged, this, [this] { settle_.start(); });
}

void ConnectivityManager::reportNow() {
    const std::vector<ConnectionKind> kinds = connectionKindsOf(QNetworkInterface::allInterfaces());
    // The comparison heeds order: the same kinds found in another order count as a change. Before
    // the first report `last_` is empty, so that report passes.
    if (last_ && *last_ == kinds) {
        return;
    }
    last_ = kinds;
    onReport(kinds);
}

void ConnectivityManager::onReport(const std::vector<ConnectionKind>& kinds) {
    const bool wifi = std::find(kinds.begin(), kinds.end(), ConnectionKind::wifi) != kinds.end();
    if (wifi && port_.getSsid) {
        // The port is a parameter and not a capture: the coroutine keeps its own copy, while
        // captures would end with this lambda when onReport returns.
        auto ask = [](ConnectivityManagerPort port) -> QCoro::Task<void> {
            try {
                const QString ssid = co_await port.getSsid();
                if (port.setCurrentSsid) port.setCurrentSsid(ssid.toStdString());
                commonPrint().log(QStringLiteral("Wi-fi SSID: ") + ssid + u' ');
            } catch (const std::exception&) {
                // A failed request leaves the name as it was.
            }
        };
        futureOf(ask(port_));
    } else if (!wifi && port_.setCurrentSsid) {
        port_.setCurrentSsid(std::nullopt);
    }
    // Does not wait for the SSID request, so the reaction may run before the new name is set.
    if (port_.onConnectivityChanged) {
        port_.onConnectivityChanged(kinds);
    }
}

}  // namespace brisel
