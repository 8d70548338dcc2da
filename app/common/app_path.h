#pragma once

// The paths of every file the client reads or writes. Nothing here creates a
// folder or a file; callers create what they write.

#include <QString>

#include <cstdint>
#include <optional>

namespace brisel {

class AppPath {
  public:
    struct Locations {
        QString homeDir;                      // the user's application-data folder of the product
        QString tempDir;                      // the platform's temporary folder (the client keeps its own)
        std::optional<QString> downloadsDir;  // none when the platform has none
        QString executableDir;                // the program folder (holds the runner)
    };

    explicit AppPath(Locations locations);

    // The platform's folders: QStandardPaths::AppDataLocation for the
    // application name "BriselVPN", the temporary and downloads folders, and
    // the folder of the running executable.
    static Locations systemLocations();

    QString homeDirPath() const { return locations_.homeDir; }
    QString profilesPath() const;
    QString getProvidersRootPath() const;
    QString getProfilePath(const QString& id) const;
    QString getProfilePath(std::int64_t id) const { return getProfilePath(QString::number(id)); }
    QString scriptsDirPath() const;
    QString getScriptPath(const QString& id) const;
    QString getScriptPath(std::int64_t id) const { return getScriptPath(QString::number(id)); }
    QString databasePath() const;
    QString configFilePath() const;
    QString backupFilePath() const;
    QString restoreDirPath() const;
    QString lockFilePath() const;
    // The settings store's data file.
    QString preferencesPath() const;
    // The private temporary folder "<home>/.tmp" (0700, made and emptied at
    // start by preparePrivateTempDir) and a new, unique path in it on every
    // call. It lies on the home folder's file system, so a finished
    // temporary file is renamed into place.
    QString privateTempDirPath() const;
    QString tempFilePath() const;
    // The downloads folder, else the home folder.
    QString downloadDirPath() const;

    QString executableDirPath() const { return locations_.executableDir; }
    // ".exe" on Windows, "" elsewhere.
    static QString executableExtension();
    QString corePath() const;
    QString helperPath() const;
    // The application module's folder, the assets and the core manifest.
    QString dataDirPath() const;
    QString assetsDirPath() const;
    QString manifestPath() const;

    static constexpr const char* kProductName = "BriselVPN";
    static constexpr const char* kPreferencesFileName = "preferences.json";

  private:
    Locations locations_;
};

// The installed file layout (see service_slot.h).
AppPath& appPath();

}  // namespace brisel
