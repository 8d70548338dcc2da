/*
 * Checks the tray menu at two levels: the rows and the icon path computed from a TrayState alone,
 * and the QMenu that a Tray builds from such a state. The first test needs no Tray. The second
 * goes through update(), triggers actions and looks at what reaches the command handler and the
 * clipboard. It picks actions by position, so it depends on the row order that the first test
 * fixes.
 */
#include "app/desktop/tray.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// The other fields are the same for all cases, so differences in rows and icon come from running
// and tun alone.
TrayState state(bool running, bool tun) {
    TrayState s;
    s.isStart = running;
    s.tunEnable = tun;
    s.systemProxy = true;
    s.autoLaunch = true;
    s.port = 7890;
    return s;
}

QStringList keys(const std::vector<TrayMenuRow>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        out << (row.kind == TrayMenuRow::Kind::separator ? QStringLiteral("-") : row.textKey);
    }
    return out;
}

// While stopped, the tun and systemProxy rows are absent even though TUN is on, and the icon does
// not show TUN either.
TEST(TrayTest, MenuDescriptionTable) {
    const auto stopped = trayMenuRows(state(false, true));
    EXPECT_EQ(keys(stopped), (QStringList{"show", "start", "-", "autoLaunch", "copyEnvVar", "-", "exit"}));
    EXPECT_EQ(trayIconPath(state(false, true)), QStringLiteral("images/icon/status_1.ico"));

    const auto running = trayMenuRows(state(true, false));
    EXPECT_EQ(keys(running), (QStringList{"show", "stop", "-", "tun", "systemProxy", "-", "autoLaunch",
                                          "copyEnvVar", "-", "exit"}));
    EXPECT_FALSE(running[3].checked);
    EXPECT_TRUE(running[4].checked);
    EXPECT_FALSE(running[1].checked);  // the switch row is never checked
    EXPECT_EQ(running[1].kind, TrayMenuRow::Kind::checkbox);
    EXPECT_EQ(trayIconPath(state(true, false)), QStringLiteral("images/icon/status_2.ico"));

    const auto tun = trayMenuRows(state(true, true));
    EXPECT_TRUE(tun[3].checked);
    EXPECT_EQ(trayIconPath(state(true, true)), QStringLiteral("images/icon/status_3.ico"));
}

TEST(TrayTest, MenuTextsFollowTheLanguageAndCopyUsesTheBuildingPort) {
    Tray tray(QStringLiteral("/nonexistent"));
    l10n::MessageState messages;
    const l10n::ScopedMessageState boundMessages(messages);
    AppLocalizations::load(Locale::fromString(QStringLiteral("en")));
    tray.update(state(true, true));
    ASSERT_NE(tray.menu(), nullptr);
    QStringList english;
    for (QAction* action : tray.menu()->actions()) {
        if (!action->isSeparator()) {
            english << action->text();
        }
    }
    EXPECT_EQ(english.first(), QStringLiteral("Show"));
    EXPECT_EQ(english.last(), QStringLiteral("Exit"));

    AppLocalizations::load(Locale::fromString(QStringLiteral("ja")));
    tray.update(state(true, true));
    EXPECT_NE(tray.menu()->actions().first()->text(), QStringLiteral("Show"));
    // No update() follows this load, so the actions triggered below are reached by position and
    // not by their text.
    AppLocalizations::load(Locale::fromString(QStringLiteral("en")));

    std::vector<TrayCommand> ran;
    tray.setCommandHandler([&](TrayCommand command) { ran.push_back(command); });
    const auto actions = tray.menu()->actions();
    actions.at(1)->trigger();
    // Separators count too: show is 0, stop 1, a separator 2, tun 3, systemProxy 4, a separator 5,
    // autoLaunch 6 and copyEnvVar 7. Copying is done by the tray itself, so the handler sees one
    // command only.
    actions.at(7)->trigger();  // copy
    EXPECT_EQ(ran, std::vector<TrayCommand>{TrayCommand::toggleRunning});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), proxyEnvironmentCommand(7890));
    EXPECT_TRUE(proxyEnvironmentCommand(7890).endsWith(QStringLiteral("=http://127.0.0.1:7890")));
    tray.destroy();
}

}  // namespace
}  // namespace brisel
