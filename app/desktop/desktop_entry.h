#pragma once

// The client's freedesktop entries: the URL-scheme handler in the user's
// applications folder and the start-at-log-on entry in the user's autostart
// folder. Both name the running executable, quoted, so paths with blanks work.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace brisel {

// The user's XDG folders, read from the environment with the standard
// fall-backs (~/.local/share and ~/.config).
QString xdgDataHome();
QString xdgConfigHome();

// One Exec argument as the Desktop Entry format asks: quoted only when it
// holds a reserved character (a blank, a quote, a shell character), and then
// inside double quotes with `"`, `` ` ``, `$` and `\` escaped by a backslash;
// then the value's own escapes apply (a backslash doubled again) and `%` is
// doubled.
QString desktopExecArgument(const QString& argument);
// The first argument of an Exec value, unquoted; empty when it does not parse.
QString desktopExecProgram(const QString& exec);

// A parsed `[Desktop Entry]` group: keys and their unescaped texts.
std::optional<QMap<QString, QString>> readDesktopEntry(const QString& path);
// Writes the entry atomically (temporary file, then rename).
void writeDesktopEntry(const QString& path, const QList<std::pair<QString, QString>>& keys);

// The running program's executable, fully resolved.
QString runningExecutablePath();

class Protocol {
  public:
    // The entry names `executable` (tests name another one).
    explicit Protocol(QString executable = runningExecutablePath()) : executable_(std::move(executable)) {}

    static constexpr const char* kEntryName = "briselvpn-url-handler.desktop";
    static QStringList schemes();  // "tandrel", "tandrelmeta", "ombrix", in this order

    // Writes the handler entry for `schemes()` (again at every start, so it
    // names the executable that runs now) and makes it the default handler
    // of each: through `xdg-mime default` where that tool exists, else in the
    // user's mimeapps.list. Failures throw std::runtime_error.
    QCoro::Task<void> registerSchemes();

    QString entryPath() const;

  private:
    QString executable_;
};

// Start at log-on through an XDG autostart entry.
class AutoLaunch {
  public:
    static constexpr const char* kEntryName = "BriselVPN.desktop";

    // The entry names `executable` (tests name another one).
    explicit AutoLaunch(QString executable = runningExecutablePath()) : executable_(std::move(executable)) {}

    QString entryPath() const;

    // On: the entry exists, its Exec names the running executable and the
    // user has not switched it off (Hidden=true or
    // X-GNOME-Autostart-enabled=false).
    bool isEnable() const;
    bool enable();   // writes the entry; true
    bool disable();  // removes the entry when present; true
    // Brings the entry to `wanted` when it differs.
    void updateStatus(bool wanted);

  private:
    QString executable_;
};

}  // namespace brisel
