/*
 * Checks how an executable path is written into desktop entry files and read back, both for the
 * link schemes and for autostart. The quoting tests call the free functions directly, while the
 * others go through Protocol and AutoLaunch and inspect the files these leave on disk. The fixture
 * points the XDG data and config homes into a temporary folder, so the entries of the user running
 * the tests stay untouched. Its executable path holds a blank and a percent sign, so registration
 * exercises the quoting too.
 */
#include "app/desktop/desktop_entry.h"

#include "tests/common/task_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace brisel {
namespace {

// A private XDG environment and an executable path with blanks.
class DesktopEntryTest : public ::testing::Test {
  protected:
    // The variables must be set before a test asks for an entry path or starts a child process,
    // which inherits them.
    void SetUp() override {
        saved_ = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CONFIG_HOME")};
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath(QStringLiteral("config"))));
    }
    // Runs before the members are destroyed, so the environment stops pointing into root_ before
    // that folder is deleted.
    void TearDown() override {
        qputenv("XDG_DATA_HOME", saved_.first);
        qputenv("XDG_CONFIG_HOME", saved_.second);
    }
    QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir root_;
    QString executable_ = QStringLiteral("/opt/Brisel VPN/100%/Brisel");
    std::pair<QByteArray, QByteArray> saved_;
};

TEST_F(DesktopEntryTest, ExecQuotingRoundTrips) {
    // The last path holds a quote, dollar sign, backtick, backslash and percent sign, which have a
    // meaning of their own in an Exec line.
    for (const QString& path : {QStringLiteral("/usr/bin/brisel"), QStringLiteral("/opt/a b/Brisel"),
                                QStringLiteral("/tmp/q\"$`\\/100%")}) {
        // The trailing %u must not come back as part of the program, even when the path itself
        // contains blanks.
        const QString exec = desktopExecArgument(path) + QStringLiteral(" %u");
        // What a launcher does: value escapes first, then the Exec quoting.
        QFile file(root_.filePath(QStringLiteral("probe.desktop")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("[Desktop Entry]\nExec=" + exec + "\n").toUtf8());
        file.close();
        const auto entry = readDesktopEntry(file.fileName());
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(desktopExecProgram(entry->value(QStringLiteral("Exec"))), path) << exec.toStdString();
    }
}

// A plain path goes unquoted: xdg-open, where no desktop environment
// answers, runs Exec's first word as it stands.
TEST_F(DesktopEntryTest, ExecQuotesOnlyWhatNeedsIt) {
    // A percent sign is doubled but does not cause quotes by itself. A blank, semicolon or
    // apostrophe puts the whole path in double quotes and stays unchanged inside them.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/usr/bin/brisel"), QStringLiteral("/usr/bin/brisel")},
        {QStringLiteral("/opt/brisel-1.0/100%/Brisel"), QStringLiteral("/opt/brisel-1.0/100%%/Brisel")},
        {QStringLiteral("/opt/a b/Brisel"), QStringLiteral("\"/opt/a b/Brisel\"")},
        {QStringLiteral("/opt/a;b/Brisel"), QStringLiteral("\"/opt/a;b/Brisel\"")},
        {QStringLiteral("/opt/it's/Brisel"), QStringLiteral("\"/opt/it's/Brisel\"")},
    };
    for (const auto& [path, written] : cases) {
        EXPECT_EQ(desktopExecArgument(path), written) << path.toStdString();
    }
}

TEST_F(DesktopEntryTest, SchemeHandlerEntryIsTheDefaultForEachScheme) {
    Protocol protocol(executable_);
    test::runTask(protocol.registerSchemes());
    const QString content = read(protocol.entryPath());
    EXPECT_TRUE(content.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(content.contains(QStringLiteral("\nExec=\"/opt/Brisel VPN/100%%/Brisel\" %u\n")))
        << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("\nNoDisplay=true\n")));
    EXPECT_TRUE(content.contains(QStringLiteral(
        "\nMimeType=x-scheme-handler/tandrel;x-scheme-handler/tandrelmeta;x-scheme-handler/ombrix;\n")));

    // GTEST_SKIP returns from the test, so the content checks stand before it and still count
    // where the tool is absent.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
        GTEST_SKIP() << "xdg-mime is not installed (scripts/setup installs xdg-utils)";
    }
    for (const QString& scheme : Protocol::schemes()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("x-scheme-handler/") + scheme});
        ASSERT_TRUE(query.waitForFinished(20000));
        EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(),
                  QLatin1String(Protocol::kEntryName))
            << scheme.toStdString();
    }

    // A later start by another executable rewrites the entry.
    Protocol later(QStringLiteral("/usr/local/bin/Brisel"));
    // The result is read through the first object's path: the location does not depend on the
    // executable, so the second registration replaces the entry instead of adding one.
    test::runTask(later.registerSchemes());
    EXPECT_TRUE(read(protocol.entryPath()).contains(QStringLiteral("\nExec=/usr/local/bin/Brisel %u\n")));
}

TEST_F(DesktopEntryTest, AutostartTable) {
    AutoLaunch autoLaunch(executable_);
    // The autostart folder does not exist yet in a fresh config home, hence mkpath. The file is
    // closed on return, before isEnable reads it.
    const auto write = [&](const QString& exec, const QString& extra) {
        QDir().mkpath(QFileInfo(autoLaunch.entryPath()).absolutePath());
        QFile file(autoLaunch.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("[Desktop Entry]\nType=Application\nExec=" + exec + "\n" + extra).toUtf8());
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { QFile::remove(autoLaunch.entryPath()); }, false},
        {"another path", [&] { write(QStringLiteral("\"/usr/bin/other\""), {}); }, false},
        {"switched off (Hidden)",
         [&] { write(desktopExecArgument(executable_), QStringLiteral("Hidden=true\n")); }, false},
        {"switched off (GNOME)",
         [&] {
             write(desktopExecArgument(executable_), QStringLiteral("X-GNOME-Autostart-enabled=false\n"));
         },
         false},
        {"ours", [&] { write(desktopExecArgument(executable_), {}); }, true},
    };
    for (const Case& c : cases) {
        c.prepare();
        EXPECT_EQ(autoLaunch.isEnable(), c.enabled) << c.name;
        // Turning on must work from each starting state, replacing a foreign Exec or an entry that
        // is switched off. Turning off removes the file, so nothing carries over to the next row.
        autoLaunch.updateStatus(true);
        EXPECT_TRUE(autoLaunch.isEnable()) << c.name;
        autoLaunch.updateStatus(false);
        EXPECT_FALSE(autoLaunch.isEnable()) << c.name;
        EXPECT_FALSE(QFile::exists(autoLaunch.entryPath())) << c.name;
    }
}

}  // namespace
}  // namespace brisel
