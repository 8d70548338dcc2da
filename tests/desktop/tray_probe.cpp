// Shows the tray icon for a running proxy with TUN and prints whether the
// desktop has a tray ("available=0|1"), whether the icon is up
// ("shown=0|1"), then the menu's rows ("kind|text|checked", one a line, then
// "ready"); runs until killed. With --missing-icon the icon's picture is not
// there. The tray test starts it on a private session bus under Xvfb.

#include "app/desktop/tray.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    brisel::l10n::MessageState messages;
    const brisel::l10n::ScopedMessageState boundMessages(messages);
    brisel::AppLocalizations::load(brisel::Locale::fromString(QStringLiteral("en")));
    QTemporaryDir assets;
    brisel::TrayState state;
    state.isStart = true;
    state.tunEnable = true;
    state.systemProxy = true;
    state.port = 7890;
    const QString iconPath = assets.filePath(brisel::trayIconPath(state));
    QDir().mkpath(QFileInfo(iconPath).path());
    if (!QCoreApplication::arguments().contains(QStringLiteral("--missing-icon"))) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor(0, 120, 200));
        if (!image.save(iconPath, "ICO")) image.save(iconPath, "PNG");
    }

    brisel::Tray tray(assets.path());
    tray.update(state);
    std::printf("available=%d\n", brisel::Tray::isAvailable() ? 1 : 0);
    std::printf("shown=%d\n", tray.isShown() ? 1 : 0);
    for (QAction* a : tray.menu()->actions()) {
        const char* kind = a->isSeparator() ? "separator" : (a->isCheckable() ? "checkbox" : "normal");
        std::printf("%s|%s|%d\n", kind, a->text().toUtf8().constData(), a->isChecked() ? 1 : 0);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
