#pragma once

// The notification-area icon: its image, tooltip and menu are rebuilt whole
// from a TrayState. The menu is first a plain description (rows, kinds, text
// keys, checked flags) that tests read, then Qt's menu.

#include "app/models/view_state.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace brisel {

enum class TrayCommand {
    show,
    toggleRunning,
    updateTun,
    updateSystemProxy,
    updateAutoLaunch,
    copyEnvVar,
    exit
};

struct TrayMenuRow {
    enum class Kind { normal, checkbox, separator };
    Kind kind = Kind::separator;
    QString textKey;  // empty for separators
    bool checked = false;
    std::optional<TrayCommand> command;
    friend bool operator==(const TrayMenuRow&, const TrayMenuRow&) = default;
};

// The rows for `state`: ten while the proxy runs, seven while it is stopped.
std::vector<TrayMenuRow> trayMenuRows(const TrayState& state);
// The icon file below the assets folder for `state`.
QString trayIconPath(const TrayState& state);
// What the copy row puts on the clipboard: the command that points a shell's
// proxy variable at the mixed port.
QString proxyEnvironmentCommand(std::int64_t port);

class Tray : public QObject {
    Q_OBJECT
  public:
    // Runs a row's command; filled by the actions.
    using CommandHandler = std::function<void(TrayCommand)>;

    explicit Tray(QString assetsDir, QObject* parent = nullptr);
    ~Tray() override;

    // Whether the desktop offers a notification area at all.
    static bool isAvailable();
    // Whether the icon is up, so that a hidden window can come back through
    // it: the desktop offers a notification area, `update` has set the icon
    // since the last `destroy`, and its picture could be read. Callers never
    // hide the window into a tray without it.
    bool isShown() const;

    void setCommandHandler(CommandHandler handler) { handler_ = std::move(handler); }
    // Sets the icon, the tooltip "BriselVPN" and the menu (texts in the
    // current language) for `state`.
    void update(const TrayState& state);
    void destroy();

    const std::vector<TrayMenuRow>& rows() const { return rows_; }
    QMenu* menu() const { return menu_.get(); }

  signals:
    // A left click on the icon.
    void activated();

  private:
    void run(TrayCommand command, std::int64_t port);

    QString assetsDir_;
    CommandHandler handler_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    std::vector<TrayMenuRow> rows_;
    bool pictureRead_ = false;
    struct Picture {
        QIcon icon;
        bool read = false;  // whether the file drew anything
    };
    std::map<QString, Picture> pictures_;
    QString shownPicture_;
};

}  // namespace brisel
