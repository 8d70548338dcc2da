// The system-proxy manager over the real proxy plugin and GSettings' keyfile
// backend below a private XDG_CONFIG_HOME: the user's own proxy survives the
// start, ours is set while running, and stopping gives the user's back.
// GLib reads the backend once per process; ctest runs each test alone.

#include "app/managers/proxy_manager.h"
#include "app/plugins/plugin_channel.h"
#include "app/plugins/plugin_clients.h"
#include "plugins/proxy/system_proxy.h"
#include "tests/support/test_util.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

class SystemProxyChain : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()) {
            GTEST_SKIP() << "gsettings is not installed";
        }
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        backend_ = makeGnomeProxyBackend();
        if (!backend_) {
            GTEST_SKIP() << "the org.gnome.system.proxy schema is not installed (gsettings-desktop-schemas)";
        }
    }
    static QString gsettings(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("gsettings"), arguments);
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    static QString get(const QString& schema, const QString& key) {
        return gsettings({QStringLiteral("get"), schema, key});
    }

    QTemporaryDir dir_;
    std::unique_ptr<SystemProxyBackend> backend_;
};

ProxyState state(bool isStart, bool systemProxy) {
    ProxyState next;
    next.isStart = isStart;
    next.systemProxy = systemProxy;
    next.port = 7890;
    next.bassDomain = {"localhost"};
    return next;
}

TEST_F(SystemProxyChain, TheUsersOwnProxySurvivesTheStartAndComesBackAfterStopping) {
    gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host"),
               QStringLiteral("proxy.corp.example")});
    gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
               QStringLiteral("manual")});
    SystemProxyPlugin native(dir_.filePath(QStringLiteral("record.json")), std::move(backend_));
    native.recover();
    PluginChannels channels;
    native.attach(channels);
    ProxyPlugin plugin(channels);
    ProxyManagerPort port;
    port.startProxy = [&](int p, QStringList bypass) { return plugin.startProxy(p, std::move(bypass)); };
    port.stopProxy = [&] { return plugin.stopProxy(); };
    ProxyManager manager(port);

    auto settle = [&] {
        auto idle = manager.idle();
        ASSERT_TRUE(test::waitFor([&] { return idle.isCompleted(); }));
    };
    // At start, not running: cleared "once", which leaves the user's own.
    manager.scheduleUpdate(state(false, true));
    settle();
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")),
              "'proxy.corp.example'");

    // Three quick changes, in order: on, option off, on again.
    manager.scheduleUpdate(state(true, true));
    manager.scheduleUpdate(state(true, false));
    manager.scheduleUpdate(state(true, true));
    settle();
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")), "'127.0.0.1'");
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")), "7890");

    // Stopping gives the user's own back.
    manager.scheduleUpdate(state(false, true));
    settle();
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")),
              "'proxy.corp.example'");
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), "'manual'");
}

}  // namespace
}  // namespace brisel
