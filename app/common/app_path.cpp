/*
 * Builds each path by joining a fixed name to one of the base folders held in the locations given
 * at construction. User data hangs off the home folder, while the core, the helper and the shipped
 * data hang off the executable's folder. The path methods only assemble strings, so the locations
 * decide everything, and systemLocations fills them from the platform.
 */
#include "app/common/app_path.h"

#include "app/common/service_slot.h"
#include "app/common/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace brisel {
namespace {

QString join(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

}  // namespace

AppPath::AppPath(Locations locations) : locations_(std::move(locations)) {}

AppPath::Locations AppPath::systemLocations() {
    Locations locations;
    // AppDataLocation follows the application name, which the entry point
    // sets to the product's; any other program (a test, a tool) gets the
    // product's folder by a brief change of the name.
    const QString previousName = QCoreApplication::applicationName();
    // With the name already right, the lookup needs no change to global state.
    if (previousName == QLatin1String(kProductName)) {
        locations.homeDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    } else {
        // The application name is shared by the whole process, so it is put back straight after
        // the one lookup that depends on it.
        QCoreApplication::setApplicationName(QString::fromLatin1(kProductName));
        locations.homeDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCoreApplication::setApplicationName(previousName);
    }
    // Without a platform data folder, a hidden folder named after the product in the user's home
    // takes its place, so homeDir is not left empty.
    if (locations.homeDir.isEmpty()) {
        locations.homeDir = join(QDir::homePath(), QStringLiteral(".") + QString::fromLatin1(kProductName));
    }
    locations.tempDir = QDir::tempPath();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // An empty answer leaves the optional unset; storing the empty string would defeat the
    // fallback in downloadDirPath.
    if (!downloads.isEmpty()) {
        locations.downloadsDir = downloads;
    }
    // Qt knows this folder only once the application object exists, so that must be constructed
    // before this call.
    locations.executableDir = QCoreApplication::applicationDirPath();
    return locations;
}

QString AppPath::profilesPath() const { return join(locations_.homeDir, QStringLiteral("profiles")); }
QString AppPath::getProvidersRootPath() const { return join(profilesPath(), QStringLiteral("providers")); }
// The id enters the file name unchanged: 42 gives profiles/42.yaml under the home folder.
QString AppPath::getProfilePath(const QString& id) const {
    return join(profilesPath(), id + QStringLiteral(".yaml"));
}
QString AppPath::scriptsDirPath() const { return join(locations_.homeDir, QStringLiteral("scripts")); }
QString AppPath::getScriptPath(const QString& id) const {
    return join(scriptsDirPath(), id + QStringLiteral(".js"));
}
QString AppPath::databasePath() const { return join(locations_.homeDir, QStringLiteral("database.sqlite")); }
QString AppPath::configFilePath() const { return join(locations_.homeDir, QStringLiteral("config.yaml")); }
QString AppPath::backupFilePath() const { return join(locations_.homeDir, QStringLiteral("backup.zip")); }
QString AppPath::restoreDirPath() const { return join(locations_.homeDir, QStringLiteral("restore")); }
QString AppPath::lockFilePath() const { return join(locations_.homeDir, QStringLiteral("Brisel.lock")); }
QString AppPath::preferencesPath() const {
    return join(locations_.homeDir, QString::fromLatin1(kPreferencesFileName));
}
QString AppPath::privateTempDirPath() const { return join(locations_.homeDir, QStringLiteral(".tmp")); }
// The id is drawn anew on each call, so a caller that needs the same file again must keep the
// returned string.
QString AppPath::tempFilePath() const {
    return join(privateTempDirPath(), QStringLiteral("temp") + utils().id());
}
QString AppPath::downloadDirPath() const { return locations_.downloadsDir.value_or(locations_.homeDir); }

QString AppPath::executableExtension() {
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QString();
#endif
}

// The extension is empty outside Windows, so the same join serves every platform.
QString AppPath::corePath() const {
    return join(locations_.executableDir, QStringLiteral("OmbrixCore") + executableExtension());
}
QString AppPath::helperPath() const {
    return join(locations_.executableDir, QStringLiteral("BriselHelperService") + executableExtension());
}
QString AppPath::dataDirPath() const { return join(locations_.executableDir, QStringLiteral("data")); }
QString AppPath::assetsDirPath() const { return join(locations_.executableDir, QStringLiteral("assets")); }
QString AppPath::manifestPath() const {
    return join(locations_.executableDir, QStringLiteral("manifest.json"));
}

AppPath& appPath() { return ServiceSlot<AppPath>::require("appPath()"); }

}  // namespace brisel
