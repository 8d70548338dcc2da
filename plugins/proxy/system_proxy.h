#pragma once

// The native half of the "proxy" channel on Linux: the desktop's own proxy
// settings, through GSettings (GNOME and the desktops that share its schema)
// or through kioslaverc (KDE). The settings found before our first start are
// kept in a record file, restored by stop, and restored at the next start of
// the client when a crash left them behind.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace brisel {

class PluginChannels;

class SystemProxyBackend {
  public:
    virtual ~SystemProxyBackend() = default;
    virtual QString name() const = 0;
    // The current settings, as a record that restore() takes back.
    virtual QJsonObject read() = 0;
    // A manual proxy on 127.0.0.1:`port` for http, https and socks, with
    // `bypass` as the hosts that go direct.
    virtual void apply(int port, const QStringList& bypass) = 0;
    virtual void restore(const QJsonObject& saved) = 0;
};

// GSettings' org.gnome.system.proxy; nothing when the schema is not installed.
std::unique_ptr<SystemProxyBackend> makeGnomeProxyBackend();
// `kioslaverc` in `configDir` ([Proxy Settings]), followed by the signal that
// makes running KDE programs read it again.
std::unique_ptr<SystemProxyBackend> makeKdeProxyBackend(const QString& configDir);
// What the session offers: KDE when XDG_CURRENT_DESKTOP names it, else
// GSettings when its proxy schema exists, else nothing.
std::unique_ptr<SystemProxyBackend> chooseSystemProxyBackend();

class SystemProxyPlugin {
  public:
    // `recordPath`: the file in the client's home folder that keeps the
    // settings found before the proxy was set. `backend` may be null (no
    // supported desktop): start and stop then fail with a clear error.
    SystemProxyPlugin(QString recordPath, std::unique_ptr<SystemProxyBackend> backend);

    // Serves "StartProxy" and "StopProxy" on `channels`.
    void attach(PluginChannels& channels);

    bool start(int port, const QStringList& bypass);
    // Restores the recorded settings; without a record nothing changes.
    bool stop();
    // At the client's start: settings a crash left behind are put back.
    void recover();

  private:
    void requireBackend() const;

    QString recordPath_;
    std::unique_ptr<SystemProxyBackend> backend_;
};

}  // namespace brisel
