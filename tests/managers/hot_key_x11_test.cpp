// Global hot keys on X11: a probe process under Xvfb grabs its keys on the
// root window; xdotool presses them. Without a display server that grabs
// (here the offscreen platform) the probe logs one line and registers nothing.

#include "tests/support/test_util.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Owns a child process and ends it when the test leaves its scope, also when a failed ASSERT
// returns early. Locals are destroyed in reverse order, so the probe goes before the display it is
// connected to.
struct Child {
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            test::waitForExit(process);
        }
    }
    QString readLine() {
        // The wait also ends when the process stops, so a dead child gives an empty line at once
        // and not after 30 seconds. Call waitForStarted first, because a process that is still
        // starting counts as not running here.
        test::waitFor([&] { return process.canReadLine() || process.state() != QProcess::Running; },
                      std::chrono::seconds(30));
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    QProcess process;
};

TEST(HotKeysX11, GrabbedKeysRunTheirActionsAndUnmodifiedOnesDoNot) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty()) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs them)";
    }
    Child display;
    // With -displayfd 1 Xvfb picks a free display number itself and writes it to standard output,
    // so runs side by side do not collide.
    display.process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), QStringLiteral("640x480x24"),
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(display.process.waitForStarted());
    const QString number = display.readLine();
    ASSERT_FALSE(number.isEmpty());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A printed 99 becomes the display name :99, for the probe and for xdotool alike.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + number);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Child probe;
    probe.process.setProcessEnvironment(env);
    probe.process.start(QStringLiteral(HOT_KEY_PROBE), {});
    ASSERT_TRUE(probe.process.waitForStarted());
    // The keys are grabbed only once the pass has ended; a key pressed before that would run
    // nothing.
    ASSERT_EQ(probe.readLine(), QStringLiteral("ready"));

    auto press = [&](const QString& keys) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(xdotool, {QStringLiteral("key"), keys});
        ASSERT_TRUE(tool.waitForFinished(20000));
        EXPECT_EQ(tool.exitCode(), 0);
    };
    // Pressed first on purpose: if it ran an action, that line would be the next one read and the
    // comparison with "action start" would fail.
    press(QStringLiteral("k"));  // bound without a modifier: not registered
    press(QStringLiteral("ctrl+alt+k"));
    EXPECT_EQ(probe.readLine(), QStringLiteral("action start"));
    press(QStringLiteral("shift+super+F5"));
    EXPECT_EQ(probe.readLine(), QStringLiteral("action view"));
}

TEST(HotKeysX11, WithoutAGrabOneLineAndNoRegistration) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Child probe;
    probe.process.setProcessEnvironment(env);
    // With both channels merged, one read collects the log line and "ready", whichever channel
    // each is written to.
    probe.process.setProcessChannelMode(QProcess::MergedChannels);
    probe.process.start(QStringLiteral(HOT_KEY_PROBE), {});
    ASSERT_TRUE(probe.process.waitForStarted());
    QByteArray seen;
    ASSERT_TRUE(test::waitFor([&] {
        // readAll empties the buffer, so the pieces are gathered over the repeated calls of this
        // predicate.
        seen += probe.process.readAll();
        return seen.contains("ready");
    }));
    EXPECT_EQ(seen.count("global hot keys are not available"), 1) << seen.toStdString();
}

}  // namespace
}  // namespace brisel
