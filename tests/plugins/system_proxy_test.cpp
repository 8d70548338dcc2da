/*
 * Runs SystemProxyPlugin against real desktop settings stored in temporary folders, once through
 * GSettings and once through KDE's kioslaverc. Starting saves the settings found there to a record
 * file and then sets the local proxy; stopping puts the saved settings back and removes the
 * record. A record that outlives its plugin is how recover knows that there is something to undo.
 * Without a backend, both start and stop throw.
 */
#include "plugins/proxy/system_proxy.h"

#include "app/plugins/plugin_channel.h"

#include <QFile>
#include <QTemporaryDir>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace brisel {
namespace {

// GSettings with its keyfile backend below a private XDG_CONFIG_HOME. GLib
// reads both once per process; ctest runs each test in its own process.
class GnomeProxyTest : public ::testing::Test {
  protected:
    // Both variables must be set before the first use of GSettings, which happens in
    // makeGnomeProxyBackend at the earliest. Skipping here also keeps the test body from running,
    // which matters because g_settings_new aborts the process when a schema is not installed.
    void SetUp() override {
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        backend_ = makeGnomeProxyBackend();
        if (!backend_) {
            GTEST_SKIP() << "the org.gnome.system.proxy schema is not installed (gsettings-desktop-schemas)";
        }
    }
    // g_settings_get_string returns a newly allocated string, so it is copied before being freed.
    static std::string get(const char* schema, const char* key) {
        GSettings* settings = g_settings_new(schema);
        gchar* value = g_settings_get_string(settings, key);
        std::string text = value;
        g_free(value);
        g_object_unref(settings);
        return text;
    }
    static int port(const char* schema) {
        GSettings* settings = g_settings_new(schema);
        const int value = g_settings_get_int(settings, "port");
        g_object_unref(settings);
        return value;
    }
    // Sets up a manual proxy that differs from ours in host and port, so that a restore can be
    // told apart from settings merely left in place. The sync waits until the writes have reached
    // the backend.
    static void setUsersOwnProxy() {
        GSettings* http = g_settings_new("org.gnome.system.proxy.http");
        g_settings_set_string(http, "host", "proxy.corp.example");
        g_settings_set_int(http, "port", 3128);
        g_object_unref(http);
        GSettings* root = g_settings_new("org.gnome.system.proxy");
        g_settings_set_string(root, "mode", "manual");
        g_object_unref(root);
        g_settings_sync();
    }
    // The folder "home" is not created by the fixture; start has to manage with it missing.
    QString record() const { return dir_.filePath(QStringLiteral("home/system-proxy.json")); }

    // Declared before the backend, so the folder is removed only after the backend is gone.
    QTemporaryDir dir_;
    std::unique_ptr<SystemProxyBackend> backend_;
};

TEST_F(GnomeProxyTest, StartSetsOurProxyAndStopRestoresTheUsersOwn) {
    setUsersOwnProxy();
    SystemProxyPlugin plugin(record(), std::move(backend_));
    PluginChannels channels;
    plugin.attach(channels);

    ASSERT_TRUE(plugin.start(7890, {QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8")}));
    // The mode was "manual" before the start as well, so the host and port below are what prove
    // the change.
    EXPECT_EQ(get("org.gnome.system.proxy", "mode"), "manual");
    EXPECT_EQ(get("org.gnome.system.proxy.http", "host"), "127.0.0.1");
    EXPECT_EQ(port("org.gnome.system.proxy.http"), 7890);
    EXPECT_EQ(port("org.gnome.system.proxy.socks"), 7890);
    EXPECT_TRUE(QFile::exists(record()));

    // A second start keeps the first record: the user's settings, not ours.
    ASSERT_TRUE(plugin.start(7891, {}));
    ASSERT_TRUE(plugin.stop());
    EXPECT_EQ(get("org.gnome.system.proxy", "mode"), "manual");
    EXPECT_EQ(get("org.gnome.system.proxy.http", "host"), "proxy.corp.example");
    EXPECT_EQ(port("org.gnome.system.proxy.http"), 3128);
    EXPECT_FALSE(QFile::exists(record()));

    // A stop without a start of ours changes nothing.
    ASSERT_TRUE(plugin.stop());
    EXPECT_EQ(get("org.gnome.system.proxy.http", "host"), "proxy.corp.example");
}

// The plugin goes out of scope without stop, and its destructor leaves both settings and record
// alone, just as a crash would. No proxy of the user's was set, so recovery must return to the
// schema's default mode, "none".
TEST_F(GnomeProxyTest, SettingsLeftByACrashAreRestoredAtTheNextStart) {
    {
        // This plugin gets a backend of its own because the fixture's is moved into the next one.
        SystemProxyPlugin crashed(record(), makeGnomeProxyBackend());
        ASSERT_TRUE(crashed.start(7890, {}));
    }
    EXPECT_EQ(get("org.gnome.system.proxy", "mode"), "manual");
    SystemProxyPlugin next(record(), std::move(backend_));
    next.recover();
    EXPECT_EQ(get("org.gnome.system.proxy", "mode"), "none");
    EXPECT_FALSE(QFile::exists(record()));
}

TEST(KdeProxyTest, KioslavercKeepsOtherLinesAndRestores) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kioslaverc"));
    {
        // The inner scope closes the file, so its contents are on disk before the plugin reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "[Cookies]\nCookieGlobalAdvice=Accept\n\n[Proxy "
            "Settings]\nProxyType=0\nReversedException=false\n");
    }
    SystemProxyPlugin plugin(dir.filePath(QStringLiteral("record.json")), makeKdeProxyBackend(dir.path()));
    ASSERT_TRUE(plugin.start(7890, {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString set = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(set.contains(QStringLiteral("[Cookies]\nCookieGlobalAdvice=Accept\n")));
    EXPECT_TRUE(set.contains(QStringLiteral("ProxyType=1\n")));
    EXPECT_TRUE(set.contains(QStringLiteral("httpProxy=http://127.0.0.1 7890\n")));
    EXPECT_TRUE(set.contains(QStringLiteral("socksProxy=socks://127.0.0.1 7890\n")));
    EXPECT_TRUE(set.contains(QStringLiteral("NoProxyFor=localhost,127.0.0.1\n")));
    EXPECT_TRUE(set.contains(QStringLiteral("ReversedException=false\n")));

    ASSERT_TRUE(plugin.stop());
    // Opened anew, since the earlier handle was closed before the stop rewrote the settings.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString restored = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(restored.contains(QStringLiteral("ProxyType=0\n")));
    // Keys that did not exist before the start are removed, while ProxyType, which did, returns to
    // 0.
    EXPECT_FALSE(restored.contains(QStringLiteral("httpProxy")));
    EXPECT_FALSE(restored.contains(QStringLiteral("NoProxyFor")));
    EXPECT_TRUE(restored.contains(QStringLiteral("ReversedException=false\n")));
}

TEST(SystemProxyTest, NoSupportedDesktopIsAClearError) {
    QTemporaryDir dir;
    SystemProxyPlugin plugin(dir.filePath(QStringLiteral("record.json")), nullptr);
    try {
        plugin.start(7890, {});
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "start succeeded without a desktop";
    } catch (const PluginChannelError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("unsupportedDesktop"));
        EXPECT_NE(std::string(error.what()).find("neither GNOME"), std::string::npos);
    }
    EXPECT_THROW(plugin.stop(), PluginChannelError);
}

}  // namespace
}  // namespace brisel
