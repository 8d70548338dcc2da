/*
 * Switches the desktop's proxy to a local port and later puts the user's own settings back. The
 * plugin saves what the backend reads to a record file before it applies anything; stop() restores
 * from that file and deletes it, so an existing record means that a restore is still due.
 * recover() uses this to undo what an earlier run left behind. The KDE backend here edits a
 * configuration file, and the GNOME one is chosen for other desktops.
 */
#include "plugins/proxy/system_proxy.h"

#include "app/common/common_print.h"
#include "app/plugins/plugin_channel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <stdexcept>

namespace brisel {

namespace {

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failure at any of
// the three steps throws and leaves the old file as it was.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

// The [Proxy Settings] group of kioslaverc, edited in place: every other line
// of the file stays as it was.
class KdeProxyBackend : public SystemProxyBackend {
  public:
    explicit KdeProxyBackend(QString configDir) : path_(configDir + QStringLiteral("/kioslaverc")) {}

    QString name() const override { return QStringLiteral("kioslaverc"); }

    // Keys that are not in the file are left out of the result, which lets restore() tell an
    // absent key from an empty one. Without the group the range is empty and so is the result.
    QJsonObject read() override {
        const QStringList lines = load();
        QJsonObject saved;
        const auto [begin, end] = group(lines);
        for (const QString& key : keys()) {
            for (qsizetype i = begin; i < end; ++i) {
                if (lines[i].startsWith(key + QLatin1Char('='))) {
                    // Skips the key and its '=': "ProxyType=0" is saved as "0". If a key occurs
                    // twice, the later line wins.
                    saved.insert(key, lines[i].mid(key.size() + 1));
                }
            }
        }
        return saved;
    }

    void apply(int port, const QStringList& bypass) override {
        const QString address = QStringLiteral(" %1").arg(port);
        QJsonObject values{
            {QStringLiteral("ProxyType"), QStringLiteral("1")},
            {QStringLiteral("httpProxy"), QStringLiteral("http://127.0.0.1") + address},
            {QStringLiteral("httpsProxy"), QStringLiteral("http://127.0.0.1") + address},
            {QStringLiteral("socksProxy"), QStringLiteral("socks://127.0.0.1") + address},
            {QStringLiteral("NoProxyFor"), bypass.join(QLatin1Char(','))},
        };
        write(values);
    }

    // Keys absent from the saved object are removed again, so entries that apply() introduced do
    // not stay behind.
    void restore(const QJsonObject& saved) override { write(saved); }

  private:
    // The keys this backend owns, in the order in which write() puts them into the file. Matching
    // includes the '=', which keeps a key from matching a longer one.
    static QStringList keys() {
        return {QStringLiteral("ProxyType"), QStringLiteral("httpProxy"), QStringLiteral("httpsProxy"),
                QStringLiteral("socksProxy"), QStringLiteral("NoProxyFor")};
    }

    QStringList load() const {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return {};
        }
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Trailing empty lines are dropped, because write() ends the text with a newline itself
        // and the file would otherwise grow with each write.
        while (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        return lines;
    }

    // Returns the lines after the header as a half-open range that stops at the next group or the
    // end of the file. With the header at index 2, one entry at 3 and "[B]" at 4 the result is {3,
    // 4}. {-1, -1} means there is no group.
    static std::pair<qsizetype, qsizetype> group(const QStringList& lines) {
        const qsizetype header = lines.indexOf(QStringLiteral("[Proxy Settings]"));
        if (header < 0) {
            return {-1, -1};
        }
        qsizetype end = header + 1;
        while (end < lines.size() && !lines[end].startsWith(QLatin1Char('['))) {
            ++end;
        }
        return {header + 1, end};
    }

    // Sets the keys `values` holds and removes the others of ours.
    void write(const QJsonObject& values) {
        QStringList lines = load();
        auto [begin, end] = group(lines);
        // A new group goes to the end, set off by an empty line if the file has content. The empty
        // range makes the removal loop do nothing and the inserts append.
        if (begin < 0) {
            if (!lines.isEmpty()) {
                lines.append(QString());
            }
            lines.append(QStringLiteral("[Proxy Settings]"));
            begin = end = lines.size();
        }
        // Runs backwards so that a removal does not shift lines still to be visited; end shrinks
        // along with the group.
        for (qsizetype i = end - 1; i >= begin; --i) {
            for (const QString& key : keys()) {
                if (lines[i].startsWith(key + QLatin1Char('='))) {
                    lines.removeAt(i);
                    --end;
                    break;
                }
            }
        }
        for (const QString& key : keys()) {
            if (values.contains(key)) {
                // Inserts at the end of the group, ahead of the next header. Advancing end keeps
                // the order of keys().
                lines.insert(end++, key + QLatin1Char('=') + values.value(key).toString());
            }
        }
        writeAtomically(path_, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        // Running KDE programs read the file again on this signal.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The signal follows the finished write, so receivers read the new content. Without a
        // session bus the file is still updated.
        if (bus.isConnected()) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/KIO/Scheduler"),
                                                             QStringLiteral("org.kde.KIO.Scheduler"),
                                                             QStringLiteral("reparseSlaveConfiguration"));
            signal << QString();
            bus.send(signal);
        }
    }

    QString path_;
};

}  // namespace

std::unique_ptr<SystemProxyBackend> makeKdeProxyBackend(const QString& configDir) {
    return std::make_unique<KdeProxyBackend>(configDir);
}

// XDG_CURRENT_DESKTOP is a colon-separated list, so whole entries are compared. "ubuntu:GNOME" has
// no KDE entry and goes to the GNOME factory, whose result may be null.
std::unique_ptr<SystemProxyBackend> chooseSystemProxyBackend() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.split(QLatin1Char(':')).contains(QStringLiteral("KDE"), Qt::CaseInsensitive)) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // An unset or relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
        if (!QDir::isAbsolutePath(config)) {
            config = QDir::homePath() + QStringLiteral("/.config");
        }
        return makeKdeProxyBackend(config);
    }
    return makeGnomeProxyBackend();
}

// The backend may be null; start() and stop() then throw, while recover() does nothing.
SystemProxyPlugin::SystemProxyPlugin(QString recordPath, std::unique_ptr<SystemProxyBackend> backend)
    : recordPath_(std::move(recordPath)), backend_(std::move(backend)) {}

void SystemProxyPlugin::requireBackend() const {
    if (!backend_) {
        const QString text = QStringLiteral(
            "The system proxy cannot be set: this desktop offers neither GNOME's proxy settings nor KDE's");
        commonPrint().log(text, LogLevel::error);
        throw PluginChannelError(QStringLiteral("unsupportedDesktop"), text);
    }
}

bool SystemProxyPlugin::start(int port, const QStringList& bypass) {
    requireBackend();
    // Only the first start records: a later one (or one after a crash) must
    // not take our own settings for the user's.
    if (!QFile::exists(recordPath_)) {
        // The record is on disk before the first change, so a crash during apply() can still be
        // undone. If it cannot be written, the exception keeps apply() from running.
        const QJsonObject saved{{QStringLiteral("backend"), backend_->name()},
                                {QStringLiteral("settings"), backend_->read()}};
        writeAtomically(recordPath_, QJsonDocument(saved).toJson());
    }
    backend_->apply(port, bypass);
    return true;
}

bool SystemProxyPlugin::stop() {
    requireBackend();
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        // No record means there is nothing to undo, which counts as success.
        return true;
    }
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Each backend has its own layout of settings. A record made by the other one, say after a
    // change of desktop, is discarded without being applied.
    if (saved.value(QStringLiteral("backend")).toString() == backend_->name()) {
        backend_->restore(saved.value(QStringLiteral("settings")).toObject());
    }
    // Comes after the restore: if that throws, the record survives for another attempt. Once it is
    // gone, the next start() records afresh.
    QFile::remove(recordPath_);
    return true;
}

// Has to run before a new start(), which would otherwise keep using the old record. It checks the
// backend itself, so an unsupported desktop causes no error here.
void SystemProxyPlugin::recover() {
    if (!backend_ || !QFile::exists(recordPath_)) {
        return;
    }
    commonPrint().log(QStringLiteral("restoring the system proxy settings left by an earlier run"));
    stop();
}

void SystemProxyPlugin::attach(PluginChannels& channels) {
    // The handler captures this, so the plugin must outlive any call to it. Missing arguments turn
    // into port 0 and an empty list, and an unknown method gets an empty QVariant.
    channels.setNativeHandler(
        QStringLiteral("proxy"),
        [this](const QString& method, const QVariantMap& arguments) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("StartProxy")) {
                co_return start(arguments.value(QStringLiteral("port")).toInt(),
                                arguments.value(QStringLiteral("bypassDomain")).toStringList());
            }
            if (method == QLatin1String("StopProxy")) {
                co_return stop();
            }
            co_return QVariant();
        });
}

}  // namespace brisel
