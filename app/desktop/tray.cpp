/*
 * Turns a TrayState into a notification-area icon with its tooltip and menu. `update` computes
 * plain rows first, builds a fresh QMenu from them, then sets the picture and swaps the menu in. A
 * clicked row goes through `run`, which copies the proxy command itself and passes the other
 * commands to the handler. The icon object lives from the first `update` until `destroy`, while
 * pictures read from disk are kept beyond that.
 */
#include "app/desktop/tray.h"

#include "app/common/common_print.h"
#include "app/common/service_slot.h"
#include "app/l10n/app_localizations.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace brisel {

std::vector<TrayMenuRow> trayMenuRows(const TrayState& state) {
    using K = TrayMenuRow::Kind;
    // The start/stop row is never checked: its text changes with the state instead.
    std::vector<TrayMenuRow> rows{
        {K::normal, QStringLiteral("show"), false, TrayCommand::show},
        {K::checkbox, state.isStart ? QStringLiteral("stop") : QStringLiteral("start"), false,
         TrayCommand::toggleRunning},
        {K::separator, {}, false, std::nullopt},
    };
    // These three rows make the difference between the two menus: 3 + 4 rows when stopped, 3 + 3 +
    // 4 when running.
    if (state.isStart) {
        rows.push_back({K::checkbox, QStringLiteral("tun"), state.tunEnable, TrayCommand::updateTun});
        rows.push_back(
            {K::checkbox, QStringLiteral("systemProxy"), state.systemProxy, TrayCommand::updateSystemProxy});
        rows.push_back({K::separator, {}, false, std::nullopt});
    }
    rows.push_back(
        {K::checkbox, QStringLiteral("autoLaunch"), state.autoLaunch, TrayCommand::updateAutoLaunch});
    rows.push_back({K::normal, QStringLiteral("copyEnvVar"), false, TrayCommand::copyEnvVar});
    rows.push_back({K::separator, {}, false, std::nullopt});
    rows.push_back({K::normal, QStringLiteral("exit"), false, TrayCommand::exit});
    return rows;
}

QString trayIconPath(const TrayState& state) {
    // Being stopped wins over TUN: `tunEnable` is not looked at here, so status_1 is used even
    // with TUN switched on.
    if (!state.isStart) {
        return QStringLiteral("images/icon/status_1.ico");
    }
    return state.tunEnable ? QStringLiteral("images/icon/status_3.ico")
                           : QStringLiteral("images/icon/status_2.ico");
}

QString proxyEnvironmentCommand(std::int64_t port) {
#ifdef Q_OS_WIN
    return QStringLiteral("set $env:all_proxy=http://127.0.0.1:%1").arg(port);
#else
    // A POSIX shell's form of the same variable.
    return QStringLiteral("export all_proxy=http://127.0.0.1:%1").arg(port);
#endif
}

Tray::Tray(QString assetsDir, QObject* parent) : QObject(parent), assetsDir_(std::move(assetsDir)) {}

Tray::~Tray() { destroy(); }

bool Tray::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// The desktop is asked again on each call, because a notification area can go away after the icon
// was shown. `pictureRead_` rules out an icon that is up but blank.
bool Tray::isShown() const { return icon_ && icon_->isVisible() && pictureRead_ && isAvailable(); }

void Tray::update(const TrayState& state) {
    rows_ = trayMenuRows(state);
    auto menu = std::make_unique<QMenu>();
    // Captured by value in each action, so the copy row uses the port of the state this menu was
    // built from; a changed port needs another `update`.
    const std::int64_t port = state.port;
    for (const TrayMenuRow& row : rows_) {
        if (row.kind == TrayMenuRow::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(AppLocalizations::lookup(row.textKey));
        action->setCheckable(row.kind == TrayMenuRow::Kind::checkbox);
        // setChecked emits toggled, not triggered, so filling in the state runs no command.
        action->setChecked(row.checked);
        // Only separators lack a command, and they have already left this pass of the loop.
        const TrayCommand command = *row.command;
        connect(action, &QAction::triggered, this, [this, command, port] { run(command, port); });
    }
    // The click connection is made together with the icon, so repeated updates do not add further
    // ones.
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit activated();
                    }
                });
    }
    const QString picture = assetsDir_ + QLatin1Char('/') + trayIconPath(state);
    if (picture != shownPicture_) {
        // Three pictures at most, each read from disk once: the tray's state
        // changes often (every start, stop and switch).
        auto cached = pictures_.find(picture);
        if (cached == pictures_.end()) {
            QIcon image(picture);
            // An icon of a file that is missing or unreadable is not null,
            // but it draws nothing.
            const bool read = !image.pixmap(QSize(32, 32)).isNull();
            // The failure is cached too, so an unreadable file is tried once in the life of this
            // Tray, even across `destroy`.
            if (!read && ServiceSlot<CommonPrint>::get() != nullptr) {
                commonPrint().log(QStringLiteral("tray icon not shown: cannot read ") + picture,
                                  LogLevel::warning);
            }
            cached = pictures_.emplace(picture, Picture{std::move(image), read}).first;
        }
        pictureRead_ = cached->second.read;
        icon_->setIcon(cached->second.icon);
        shownPicture_ = picture;
    }
    icon_->setToolTip(QStringLiteral("BriselVPN"));
    // The icon does not own its menu. It gets the new pointer before `menu_` frees the old menu,
    // so it is not left pointing at a deleted one.
    icon_->setContextMenu(menu.get());
    menu_ = std::move(menu);
    icon_->show();
}

void Tray::destroy() {
    if (icon_) {
        icon_->hide();
        icon_.reset();
    }
    pictureRead_ = false;
    // Without this, the next `update` would take the picture as already shown and leave its new
    // icon without one.
    shownPicture_.clear();
    menu_.reset();
}

void Tray::run(TrayCommand command, std::int64_t port) {
    // Handled here, so copying works with no handler set and the handler never receives this
    // command.
    if (command == TrayCommand::copyEnvVar) {
        QGuiApplication::clipboard()->setText(proxyEnvironmentCommand(port));
        return;
    }
    if (handler_) {
        handler_(command);
    }
}

}  // namespace brisel
