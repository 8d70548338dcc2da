#pragma once

// The backup archive and its tasks: backup packs the database, the settings
// and the profile and script files into one ZIP archive; restore unpacks
// such an archive into the restore folder, checks it and reads it back; the
// clean-up lists profile and script files no record refers to.
//
// Archive entries: "database.sqlite", "config.json" (the settings document
// with "version"), "profiles/<id>.yaml", "scripts/<id>.js"; files only.
//
// Backup copies the live database through SQLite's online backup on the
// database's own worker, so the copy is consistent; a client without a
// database file gets an archive without that entry. Archives are written
// and read streaming, never held whole in memory.
//
// Restore is hardened: a backslash counts as a separator; absolute names,
// drive letters, UNC names, names leaving the restore folder, links and
// other non-regular entries are skipped. Before anything is unpacked,
// "config.json" is read (its size and nesting capped) and decoded, the entry
// count and the declared unpacked total are held to their caps and to the
// free space; no entry is unpacked past its declared size. A failed restore
// leaves the restore folder removed. Everything is read and checked before
// anything reaches the home folder (the database opens defensively and
// passes SQLite's integrity check); the profile and script files are then
// staged beside their targets under temporary names, and the caller moves
// them into place (commitStagedFiles) once the database rows are written, or
// discards them (discardStagedFiles).

#include "app/common/app_path.h"
#include "app/models/task_inputs.h"

#include <QException>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel {

namespace db {
class Database;
}

// Reaches the awaiting caller unchanged, also from a worker.
class ArchiveError : public QException {
  public:
    explicit ArchiveError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    void raise() const override { throw *this; }
    ArchiveError* clone() const override { return new ArchiveError(*this); }

  private:
    std::string message_;
};

// Bytes done of bytes total; called on a worker thread.
using ArchiveProgress = std::function<void(std::int64_t done, std::int64_t total)>;

struct BackupOptions {
    ArchiveProgress progress;
    // 1 (fastest) to 9 (smallest).
    int compressionLevel = 3;
};

// Writes a new archive at a fresh temporary path and returns that path.
// `configMap` is the settings document with "version" added; `fileNames`
// the names ("<id>.yaml", "<id>.js") of the files to take from the
// profiles and scripts folders (other files there are left out).
QCoro::Task<QString> backupTask(Json configMap, QStringList fileNames, BackupOptions options = {},
                                const AppPath* paths = nullptr, db::Database* database = nullptr);

struct StagedFile {
    QString staged;  // beside the target, under a temporary name
    QString target;
    bool operator==(const StagedFile&) const = default;
};

struct RestoreResult {
    MigrationData data;
    std::vector<StagedFile> staged;
};

struct RestoreOptions {
    // What a backup of this client can hold: a database, a settings document
    // of some kilobytes, and the profile and script files.
    std::int64_t maxEntries = 20000;
    std::int64_t maxTotalBytes = 1024ll * 1024 * 1024;
    std::int64_t maxConfigBytes = 16ll * 1024 * 1024;
    ArchiveProgress progress;
    // The bytes this user may still write in a folder (none when unknown);
    // unset, the file system is asked.
    std::function<std::optional<std::int64_t>(const QString& folder)> freeBytes;
};

// Reads the archive at the backup file path. Fails with the localized
// "invalidBackupFile" text when it holds no "config.json", and with
// ArchiveError for an unreadable archive, settings that are no map, a
// database that cannot be opened or fails its check, a cap exceeded or too
// little free space; the restore folder is then removed. On success the
// caller removes it once done.
QCoro::Task<RestoreResult> restoreTask(RestoreOptions options = {}, const AppPath* paths = nullptr);

// Moves staged files into place (each a rename on the same file system).
void commitStagedFiles(const std::vector<StagedFile>& staged);
// Removes staged files that are still there.
void discardStagedFiles(const std::vector<StagedFile>& staged);

// The row id a stored file's name stands for (its name without extension
// in decimal), or none.
std::optional<std::int64_t> storedIdOf(const QString& fileName);
// The files of the profiles folder, its providers folder and the scripts
// folder whose name (without extension) is not the decimal id of a stored
// profile (script); folders are never listed.
QFuture<QStringList> shakingProfileTask(std::vector<std::int64_t> profileIds,
                                        std::vector<std::int64_t> scriptIds, const AppPath* paths = nullptr);
QStringList shakeProfiles(const std::vector<std::int64_t>& profileIds,
                          const std::vector<std::int64_t>& scriptIds, const AppPath& paths);

// The entry name as the restore writes it (forward slashes, "." and ".."
// resolved), or none when the entry must be skipped.
std::optional<QString> safeEntryName(const QString& name);

}  // namespace brisel
