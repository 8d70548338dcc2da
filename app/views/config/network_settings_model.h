#pragma once

// The network setting rows: the system proxy and its bypass list, TUN and
// its stack, and the two VPN values this platform only stores. Each setter
// writes a copy of its cell's record with that one field replaced; an
// unchanged value writes nothing.

#include "app/state/cell.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace brisel {

class SettingsCells;

class NetworkSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool systemProxy READ systemProxy WRITE setSystemProxy NOTIFY networkChanged)
    Q_PROPERTY(QStringList bypassDomain READ bypassDomain WRITE setBypassDomain NOTIFY networkChanged)
    Q_PROPERTY(bool tunEnable READ tunEnable WRITE setTunEnable NOTIFY tunChanged)
    // gvisor, system or mixed.
    Q_PROPERTY(QString tunStack READ tunStack WRITE setTunStack NOTIFY tunChanged)
    Q_PROPERTY(QStringList tunStacks READ tunStacks CONSTANT)
    Q_PROPERTY(bool vpnEnable READ vpnEnable WRITE setVpnEnable NOTIFY vpnChanged)
    Q_PROPERTY(bool vpnSystemProxy READ vpnSystemProxy WRITE setVpnSystemProxy NOTIFY vpnChanged)

  public:
    explicit NetworkSettingsModel(QObject* parent = nullptr);
    explicit NetworkSettingsModel(SettingsCells* settings, QObject* parent = nullptr);

    bool systemProxy() const;
    void setSystemProxy(bool on);
    QStringList bypassDomain() const;
    void setBypassDomain(const QStringList& list);
    bool tunEnable() const;
    void setTunEnable(bool on);
    QString tunStack() const;
    void setTunStack(const QString& stack);
    QStringList tunStacks() const;
    bool vpnEnable() const;
    void setVpnEnable(bool on);
    bool vpnSystemProxy() const;
    void setVpnSystemProxy(bool on);

  signals:
    void networkChanged();
    void tunChanged();
    void vpnChanged();

  private:
    SettingsCells* settings_;
    std::pair<bool, QString> lastTun_;
};

}  // namespace brisel
