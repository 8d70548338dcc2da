#pragma once

// The operating system's connectivity reports: each report is the list of
// connection kinds the computer has now (Wi-Fi, Ethernet, VPN for tun, wg
// and ppp interfaces, ...). A report with Wi-Fi asks for the network's name
// (SSID) without waiting; one without clears the name at once. Then the
// root's reaction runs with the list.

#include <QCoro/QCoroTask>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace brisel {

enum class ConnectionKind { wifi, ethernet, vpn, mobile, bluetooth, other, none };

QString connectionKindName(ConnectionKind kind);
// The kinds of the interfaces that are up and running (loopback left out);
// "none" when there is none.
std::vector<ConnectionKind> connectionKindsOf(const QList<QNetworkInterface>& interfaces);

struct ConnectivityManagerPort {
    std::function<QCoro::Task<QString>()> getSsid;  // WifiSsidManager.getSsid()
    std::function<void(std::optional<std::string>)> setCurrentSsid;
    // The root's reaction, after this layer's own handling.
    std::function<void(const std::vector<ConnectionKind>&)> onConnectivityChanged;
};

class ConnectivityManager : public QObject {
    Q_OBJECT
  public:
    explicit ConnectivityManager(ConnectivityManagerPort port, QObject* parent = nullptr);

    // Follows the system: QNetworkInformation's reachability and transport
    // changes, read with the interfaces' kinds.
    void listen();
    void onReport(const std::vector<ConnectionKind>& kinds);

  private:
    void reportNow();

    ConnectivityManagerPort port_;
    std::optional<std::vector<ConnectionKind>> last_;
    QTimer settle_;
};

}  // namespace brisel
