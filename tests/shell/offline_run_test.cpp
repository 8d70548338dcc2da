// The whole client offline, as a person would run it: BriselNetStandin plays
// the outside world, the program starts on Xvfb with a home and XDG folders
// of its own, finds the backend, signs in by device, imports the account's
// subscription and picks a node by delay test; a global hot key connects,
// curl reaches a loopback server through the mixed port, the desktop proxy
// setting (GSettings' keyfile backend) names that port, and after SIGTERM
// the user's own proxy setting is back and no core process remains. A
// screenshot of the connected window is kept in the build folder. On the way
// a second start hands over a link that offers a profile from a loopback
// server, and confirming its dialog adds the profile.

#include "app/common/keyboard_keys.h"
#include "app/models/settings.h"
#include "tests/support/build_paths.h"
#include "tests/support/free_port.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace brisel {
namespace {

using namespace std::chrono_literals;

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

struct Child {
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            test::waitForExit(process);
        }
    }
    // Waits until the merged output holds `marker`.
    bool waitFor(const QByteArray& marker, std::chrono::milliseconds timeout = 120s) {
        test::waitFor(
            [&] {
                output += process.readAll();
                return output.contains(marker) || process.state() != QProcess::Running;
            },
            timeout);
        output += process.readAll();
        return output.contains(marker);
    }
    QString firstLine(std::chrono::milliseconds timeout = 30s) {
        test::waitFor([&] { return process.canReadLine() || process.state() != QProcess::Running; }, timeout);
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    QProcess process;
    QByteArray output;
};

// Runs a short command to its end without blocking the event loop.
struct CommandResult {
    int status = -1;
    QByteArray out;
};
CommandResult runCommand(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    CommandResult result;
    if (!process.waitForStarted() || !test::waitForExit(process, 30s)) {
        process.kill();
        test::waitForExit(process);
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().trimmed();
    return result;
}

bool processExists(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

// The running children of `pid` named `name`.
QList<qint64> childrenNamed(qint64 pid, const QString& name) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(stat.readAll());
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid &&
            text.mid(open + 1, close - open - 1) == name) {
            found << entry.toLongLong();
        }
    }
    return found;
}

// Serves one small profile over plain HTTP on 127.0.0.1.
class ProfileServer {
  public:
    static constexpr const char* kMarker = "Link 01";

    bool listen() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_[socket] += socket->readAll();
                    if (!request_[socket].contains("\r\n\r\n")) return;
                    request_.remove(socket);
                    ++requests;
                    const QByteArray body =
                        "proxies:\n"
                        "  - {name: \"Link 01\", type: socks5, server: 127.0.0.1, port: 1}\n"
                        "proxy-groups:\n"
                        "  - {name: Proxy, type: select, proxies: [\"Link 01\"]}\n"
                        "rules:\n"
                        "  - MATCH,Proxy\n";
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/yaml\r\nConnection: close\r\n"
                        "Content-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return server_.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return server_.serverPort(); }

    int requests = 0;

  private:
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> request_;
};

TEST(OfflineRun, SignInImportConnectCurlAndTheDesktopProxyComesBack) {
    for (const char* needed : {"Xvfb", "xdotool", "curl", "gsettings", "import"}) {
        if (tool(needed).isEmpty()) {
            GTEST_SKIP() << needed << " is not installed (scripts/setup installs it)";
        }
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* sub : {"home", "config", "data", "cache", "runtime"}) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QLatin1String(sub))));
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    Child display;
    display.process.start(
        tool("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(display.process.waitForStarted());
    const QString number = display.firstLine();
    ASSERT_FALSE(number.isEmpty());

    const QString endpoints = dir.filePath(QStringLiteral("endpoints.json"));
    Child standin;
    standin.process.start(QString::fromUtf8(brisel::test::netStandinProgram()),
                          {QStringLiteral("--endpoints-file"), endpoints});
    ASSERT_TRUE(standin.process.waitForStarted());
    const nlohmann::json announce = nlohmann::json::parse(standin.firstLine().toStdString(), nullptr, false);
    ASSERT_TRUE(announce.is_object());
    const QString backend = QString::fromStdString(announce.value("backend", ""));
    ASSERT_FALSE(backend.isEmpty());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + number);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("BRISEL_ENDPOINTS"), endpoints);
    // On X11 the GL driver and the platform's D-Bus client keep allocations
    // past the exit, in libraries unloaded by then (as for the screenshot
    // catalogue); the exit's own leak check runs offscreen (program_test).
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "http_proxy", "https_proxy",
                             "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
        env.remove(QLatin1String(name));
    }

    // The user's own desktop proxy, which the run must give back.
    auto gsettings = [&](const QStringList& arguments) {
        return runCommand(tool("gsettings"), arguments, env);
    };
    const QString schema = QStringLiteral("org.gnome.system.proxy");
    const QString httpSchema = QStringLiteral("org.gnome.system.proxy.http");
    ASSERT_EQ(gsettings({QStringLiteral("set"), httpSchema, QStringLiteral("host"),
                         QStringLiteral("proxy.corp.example")})
                  .status,
              0);
    ASSERT_EQ(
        gsettings({QStringLiteral("set"), schema, QStringLiteral("mode"), QStringLiteral("manual")}).status,
        0);

    // Settings of this run: its own mixed port, Ctrl+Alt+K switches the proxy.
    const std::uint16_t mixedPort = test::freePort();
    Config config;
    config.patchTandrelConfig.mixedPort = mixedPort;
    config.hotKeyActions = {HotKeyAction(HotAction::start, hid::keyboard(0x0e),
                                         {KeyboardModifier::control, KeyboardModifier::alt})};
    const QString appHome = dir.filePath(QStringLiteral("data/Brisel/BriselVPN"));
    ASSERT_TRUE(QDir().mkpath(appHome));
    QFile preferences(appHome + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    preferences.write(QByteArray::fromStdString(
        nlohmann::ordered_json{{"version", 1}, {"config", config.toJson().dump()}}.dump()));
    preferences.close();

    Child client;
    client.process.setProcessEnvironment(env);
    client.process.setProcessChannelMode(QProcess::MergedChannels);
    client.process.start(brisel::test::programPath("/Brisel"), {});
    ASSERT_TRUE(client.process.waitForStarted());
    ASSERT_TRUE(client.waitFor("start-up finished")) << client.output.toStdString();
    // The splash signs in by device; the user info imports the subscription,
    // and the launch-time selection tests the delays and picks a node.
    ASSERT_TRUE(client.waitFor("launch selection: ")) << client.output.toStdString();
    EXPECT_FALSE(client.output.contains("launch selection: none")) << client.output.toStdString();
    ASSERT_EQ(childrenNamed(client.process.processId(), QStringLiteral("OmbrixCore")).size(), 1)
        << client.output.toStdString();
    const qint64 core = childrenNamed(client.process.processId(), QStringLiteral("OmbrixCore")).constFirst();

    // Connect with the hot key, as a person at the keyboard would.
    ASSERT_EQ(runCommand(tool("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}, env).status,
              0);
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(mixedPort);
    CommandResult through;
    ASSERT_TRUE(test::waitFor(
        [&] {
            through = runCommand(
                tool("curl"),
                {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                 QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("--max-time"),
                 QStringLiteral("5"), QStringLiteral("--noproxy"), QString(), QStringLiteral("-x"), proxy,
                 backend + QStringLiteral("/api/v2/public")},
                env);
            return through.status == 0;
        },
        120s))
        << client.output.toStdString();
    EXPECT_EQ(through.out, "200");
    ASSERT_TRUE(test::waitFor(
        [&] {
            return gsettings({QStringLiteral("get"), httpSchema, QStringLiteral("port")}).out ==
                   QByteArray::number(mixedPort);
        },
        60s))
        << client.output.toStdString();
    EXPECT_EQ(gsettings({QStringLiteral("get"), httpSchema, QStringLiteral("host")}).out, "'127.0.0.1'");

    // What a person sees: the signed-in home, connected.
    const QString shots = QStringLiteral(BRISEL_SHOTS_DIR);
    QDir().mkpath(shots);
    EXPECT_EQ(runCommand(tool("import"),
                         {QStringLiteral("-window"), QStringLiteral("root"),
                          shots + QStringLiteral("/offline_run.png")},
                         env)
                  .status,
              0);

    // A link handed over by a second start offers a profile from a loopback
    // server; confirming the dialog by keyboard adds it.
    ProfileServer profileServer;
    ASSERT_TRUE(profileServer.listen());
    const QString address = QStringLiteral("http://127.0.0.1:%1/link.yaml").arg(profileServer.port());
    Child second;
    second.process.setProcessEnvironment(env);
    second.process.setProcessChannelMode(QProcess::MergedChannels);
    second.process.start(brisel::test::programPath("/Brisel"),
                         {QStringLiteral("tandrel://install-config?url=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(address))});
    ASSERT_TRUE(second.process.waitForStarted());
    ASSERT_TRUE(test::waitForExit(second.process, 60s));
    EXPECT_EQ(second.process.exitCode(), 0) << second.process.readAll().toStdString();
    ASSERT_TRUE(client.waitFor("onAppLink: ")) << client.output.toStdString();
    const QString profiles = dir.filePath(QStringLiteral("data/Brisel/BriselVPN/profiles"));
    auto linkProfileStored = [&] {
        for (const QFileInfo& file : QDir(profiles).entryInfoList({QStringLiteral("*.yaml")}, QDir::Files)) {
            QFile stored(file.filePath());
            if (stored.open(QIODevice::ReadOnly) && stored.readAll().contains(ProfileServer::kMarker))
                return true;
        }
        return false;
    };
    EXPECT_FALSE(linkProfileStored());
    // The dialog holds the keyboard: Tab to Cancel, Tab to Confirm, Space.
    ASSERT_TRUE(client.waitFor("link confirmation shown")) << client.output.toStdString();
    ASSERT_EQ(runCommand(tool("xdotool"),
                         {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                          QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")},
                         env)
                  .status,
              0);
    if (!test::waitFor([&] { return profileServer.requests > 0; }, 30s)) {
        runCommand(tool("import"),
                   {QStringLiteral("-window"), QStringLiteral("root"),
                    shots + QStringLiteral("/offline_run_link.png")},
                   env);
        FAIL() << "the confirmation did not add the profile; see offline_run_link.png\n"
               << client.output.toStdString();
    }
    ASSERT_TRUE(test::waitFor(linkProfileStored, 60s)) << client.output.toStdString();

    // SIGTERM ends the client in order: the user's proxy comes back, the core
    // ends, and the program leaves without a sanitizer report.
    client.process.terminate();
    ASSERT_TRUE(test::waitForExit(client.process, 60s));
    client.output += client.process.readAll();
    EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit) << client.output.toStdString();
    EXPECT_EQ(client.process.exitCode(), 0) << client.output.toStdString();
    EXPECT_FALSE(test::sanitizerReportIn(client.output)) << client.output.toStdString();
    EXPECT_EQ(gsettings({QStringLiteral("get"), httpSchema, QStringLiteral("host")}).out,
              "'proxy.corp.example'");
    EXPECT_EQ(gsettings({QStringLiteral("get"), schema, QStringLiteral("mode")}).out, "'manual'");
    EXPECT_TRUE(test::waitFor([&] { return !processExists(core); }, 30s));
}

}  // namespace
}  // namespace brisel
