/*
 * Connects the program to the Linux desktop through XDG files: a desktop entry that handles its
 * link schemes, and an autostart entry that launches it at login. Both are written by
 * writeDesktopEntry with an Exec value from desktopExecArgument. The autostart state is not stored
 * apart: it is read back through readDesktopEntry and desktopExecProgram, which undo the two
 * layers of escaping in reverse order. A change to the quoting on one side therefore needs the
 * matching change on the other, or autostart will look disabled.
 */
#include "app/desktop/desktop_entry.h"

#include "app/common/common_print.h"

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <stdexcept>

namespace brisel {

namespace {

QString homeFolder() { return QDir::homePath(); }

// Escapes of the Desktop Entry string type, in a value.
QString escapeValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses escapeValue and also accepts \s for a space. An unknown escape keeps its backslash, and
// so does a lone backslash at the end, so no characters are lost.
QString unescapeValue(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[++i];
            switch (next.unicode()) {
                case 's':
                    out += QLatin1Char(' ');
                    break;
                case 'n':
                    out += QLatin1Char('\n');
                    break;
                case 't':
                    out += QLatin1Char('\t');
                    break;
                case 'r':
                    out += QLatin1Char('\r');
                    break;
                case '\\':
                    out += QLatin1Char('\\');
                    break;
                default:
                    out += QLatin1Char('\\');
                    out += next;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// Writes the default handler of each scheme into the user's mimeapps.list,
// keeping every other line of the file.
void writeMimeDefaults(const QString& entryName, const QStringList& mimeTypes) {
    const QString path = xdgConfigHome() + QStringLiteral("/mimeapps.list");
    QStringList lines;
    if (QFile file(path); file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // A file ending in a newline splits into a last empty string. Trailing empty lines go here
        // and one newline is added on writing, so repeated runs do not make the file grow.
        while (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
    }
    qsizetype section = lines.indexOf(QStringLiteral("[Default Applications]"));
    if (section < 0) {
        lines.append(QStringLiteral("[Default Applications]"));
        section = lines.size() - 1;
    }
    // The section covers the lines from section + 1 up to, but not including, end, which is the
    // next group header or the end of the file. The same type listed in another group is left
    // alone.
    qsizetype end = section + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('['))) {
        ++end;
    }
    for (const QString& mime : mimeTypes) {
        const QString line = mime + QLatin1Char('=') + entryName;
        bool replaced = false;
        for (qsizetype i = section + 1; i < end; ++i) {
            // The "=" is part of the match, so a type that merely begins with this name is not
            // hit. The whole line is replaced, including any other handlers listed on it, and
            // duplicates of the key are all rewritten.
            if (lines[i].startsWith(mime + QLatin1Char('='))) {
                lines[i] = line;
                replaced = true;
            }
        }
        if (!replaced) {
            // Inserting at end puts the line just before the next group header. With the header of
            // this section at 0, entries at 1 and 2 and end at 3, the new line takes index 3, the
            // next header moves to 4, and end must follow it to 4.
            lines.insert(end, line);
            ++end;
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves the user's existing file as it was. An earlier write error also makes commit() return
    // false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!file.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

}  // namespace

// An unset, empty or relative variable falls back to the default folder under the home directory,
// since the XDG rules accept only absolute paths here.
QString xdgDataHome() {
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::isAbsolutePath(value) ? value : homeFolder() + QStringLiteral("/.local/share");
}

QString xdgConfigHome() {
    const QString value = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(value) ? value : homeFolder() + QStringLiteral("/.config");
}

QString desktopExecArgument(const QString& argument) {
    // A plain path goes as it is: xdg-open, which opens links where no
    // desktop environment answers, takes the first word of Exec as the
    // program and does not undo the quoting.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool plain = !argument.isEmpty() && std::none_of(argument.begin(), argument.end(),
                                                           [](QChar c) { return reserved.contains(c); });
    if (plain) {
        // A percent sign starts a field code in Exec, so a literal one is doubled: /opt/50%/app
        // becomes /opt/50%%/app.
        return escapeValue(argument).replace(QLatin1Char('%'), QStringLiteral("%%"));
    }
    // Two layers apply, in this order: Exec quoting puts a backslash before ", `, $ and \, then
    // the value escaping doubles each backslash. The path /opt/a b/x$y is first "/opt/a b/x\$y"
    // and is stored as "/opt/a b/x\\$y", with the quotes included.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapeValue(quoted).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// Gets back the program path that desktopExecArgument encoded, ignoring any arguments after it. An
// unquoted /opt/50%%/app %u yields /opt/50%/app.
QString desktopExecProgram(const QString& exec) {
    // `exec` has had the value escapes removed already.
    const QString text = exec.trimmed();
    QString program;
    if (text.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                // Takes the character after a backslash literally, so an escaped quote does not
                // end the program name.
                program += text[++i];
            } else if (c == QLatin1Char('"')) {
                break;
            } else {
                program += c;
            }
        }
        // The loop ran off the end without a closing quote. The malformed value gives an empty
        // path instead of a partial one.
        if (i >= text.size()) {
            return {};
        }
    } else {
        program = text.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// Returns nullopt only when the file cannot be opened; a file without the group gives an empty
// map. Keys of other groups, such as desktop actions, are skipped, and the last of several equal
// keys wins.
std::optional<QMap<QString, QString>> readDesktopEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    QMap<QString, QString> keys;
    bool inGroup = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0) {
            // Trimming comes before unescaping, so a space written as \s at either end of a value
            // is kept.
            keys.insert(line.left(equals).trimmed(), unescapeValue(line.mid(equals + 1).trimmed()));
        }
    }
    return keys;
}

// Writes the values as they are, in the order given, so the caller must have escaped them already.
// Missing folders are created, and an existing entry is replaced as a whole, only when commit()
// succeeds.
void writeDesktopEntry(const QString& path, const QList<std::pair<QString, QString>>& keys) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    QString text = QStringLiteral("[Desktop Entry]\n");
    for (const auto& [key, value] : keys) {
        text += key + QLatin1Char('=') + value + QLatin1Char('\n');
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

// Symbolic links are resolved, so the same program started through a link gives the same path.
// canonicalFilePath() is empty when the file no longer exists, and then the unresolved path is
// used.
QString runningExecutablePath() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

QStringList Protocol::schemes() {
    return {QStringLiteral("tandrel"), QStringLiteral("tandrelmeta"), QStringLiteral("ombrix")};
}

QString Protocol::entryPath() const {
    return xdgDataHome() + QStringLiteral("/applications/") + QLatin1String(kEntryName);
}

// Writes the entry first, because both ways of setting the default refer to it by its file name.
// xdg-mime is tried next; if it is missing or reports failure, mimeapps.list is edited directly.
// Failure to write a file throws into the awaiting caller.
QCoro::Task<void> Protocol::registerSchemes() {
    QStringList mimeTypes;
    for (const QString& scheme : schemes()) {
        mimeTypes.append(QStringLiteral("x-scheme-handler/") + scheme);
    }
    // %u is where the desktop puts the opened link. It is appended after desktopExecArgument,
    // which would otherwise double its percent sign. The MimeType list ends with a semicolon, as
    // lists in desktop entries do.
    writeDesktopEntry(entryPath(),
                      {{QStringLiteral("Type"), QStringLiteral("Application")},
                       {QStringLiteral("Name"), QStringLiteral("BriselVPN")},
                       {QStringLiteral("Exec"), desktopExecArgument(executable_) + QStringLiteral(" %u")},
                       {QStringLiteral("NoDisplay"), QStringLiteral("true")},
                       {QStringLiteral("Terminal"), QStringLiteral("false")},
                       {QStringLiteral("MimeType"), mimeTypes.join(QLatin1Char(';')) + QLatin1Char(';')}});

    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    bool done = false;
    if (!xdgMime.isEmpty()) {
        QProcess process;
        // Merging the channels brings xdg-mime's error output into readAll(), and so into the
        // warning below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        auto running = qCoro(process).start(
            xdgMime, QStringList{QStringLiteral("default"), QLatin1String(kEntryName)} + mimeTypes);
        const bool started = co_await running;
        if (started) {
            auto finishing = qCoro(process).waitForFinished(10000);
            co_await finishing;
        }
        done = started && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!done) {
            commonPrint().log(
                QStringLiteral("xdg-mime default failed: ") + QString::fromUtf8(process.readAll()).trimmed(),
                LogLevel::warning);
        }
    }
    if (!done) {
        writeMimeDefaults(QLatin1String(kEntryName), mimeTypes);
    }
    // Refreshes the desktop's cache of which entries handle which types. This step is optional: a
    // missing tool is skipped and its result is not examined.
    if (const QString update = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
        !update.isEmpty()) {
        QProcess process;
        auto running = qCoro(process).start(update, {xdgDataHome() + QStringLiteral("/applications")});
        if (co_await running) {
            auto finishing = qCoro(process).waitForFinished(10000);
            co_await finishing;
        }
    }
}

QString AutoLaunch::entryPath() const {
    return xdgConfigHome() + QStringLiteral("/autostart/") + QLatin1String(kEntryName);
}

// Enabled means that the entry exists, starts this very executable and is not switched off by a
// key. An entry left by a copy at another path counts as disabled, so updateStatus(true) rewrites
// it with the current path.
bool AutoLaunch::isEnable() const {
    const auto entry = readDesktopEntry(entryPath());
    if (!entry) {
        return false;
    }
    if (desktopExecProgram(entry->value(QStringLiteral("Exec"))) != executable_) {
        return false;
    }
    if (entry->value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    // Only an explicit "false" disables. A missing key reads as an empty string, which differs
    // from "false", so the entry counts as enabled.
    return entry->value(QStringLiteral("X-GNOME-Autostart-enabled"))
               .compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

bool AutoLaunch::enable() {
    // Rewriting the whole entry also drops a Hidden=true that had switched it off. Exec has no %u
    // here, as a login start passes no link.
    writeDesktopEntry(entryPath(), {{QStringLiteral("Type"), QStringLiteral("Application")},
                                    {QStringLiteral("Name"), QStringLiteral("BriselVPN")},
                                    {QStringLiteral("Exec"), desktopExecArgument(executable_)},
                                    {QStringLiteral("Terminal"), QStringLiteral("false")},
                                    {QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true")}});
    return true;
}

bool AutoLaunch::disable() {
    // An entry that is already gone counts as success; only a file that exists and cannot be
    // removed throws.
    if (QFile::exists(entryPath()) && !QFile::remove(entryPath())) {
        throw std::runtime_error("cannot remove " + entryPath().toStdString());
    }
    return true;
}

void AutoLaunch::updateStatus(bool wanted) {
    // Nothing is written when the state already matches. An entry switched off by its keys thus
    // stays in place when autostart is not wanted.
    if (isEnable() == wanted) {
        return;
    }
    try {
        wanted ? enable() : disable();
    } catch (const std::exception& error) {
        // Not reported to the caller: the next status update tries again.
        commonPrint().log(QStringLiteral("autoLaunch: ") + QString::fromUtf8(error.what()),
                          LogLevel::warning);
    }
}

}  // namespace brisel
