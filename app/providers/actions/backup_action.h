#pragma once

// Backup and restore of the client's state: the settings document, the
// database and the profile and script files in one ZIP archive, built and
// read on workers by the archive tasks, to and from a file or the user's
// WebDAV server.
//
// A restore changes nothing unless the whole archive is good: the settings
// document is read as a Config and the archive's rows and files are read
// and checked before any row, file or setting is written; then the rows go
// in one batch, the files move into place and the settings are set. The
// restore folder is removed in every case.
//
// The WebDAV password goes into the archive sealed with this user's key, so
// an archive restored by another user (or on another computer) brings back
// every setting but that password.

#include "app/common/app_path.h"
#include "app/enum/enum.h"
#include "app/models/dav_props.h"
#include "app/prefs/preferences.h"
#include "app/providers/actions/settings_port.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace brisel {

namespace db {
class Database;
}

struct BackupActionContext {
    SettingsPort settings;
    // Defaults: the process-wide store, database and file layout.
    Preferences* preferences = nullptr;
    db::Database* database = nullptr;
    const AppPath* paths = nullptr;
};

class BackupAction : public QObject {
    Q_OBJECT
    // 0 to 1 while an archive is built or read; 1 once it is done.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

  public:
    explicit BackupAction(BackupActionContext context, QObject* parent = nullptr);
    ~BackupAction() override;

    // Builds a new archive and returns its path (a private temporary file).
    QCoro::Task<QString> backup();
    // Restores from the backup file of the home folder.
    QCoro::Task<void> restore(RestoreOption option);
    // Shown the settings a restore of everything would apply, once the
    // whole archive is read and checked and before anything is written;
    // false ends the restore with nothing changed.
    using RestoredSettingsCheck = std::function<QCoro::Task<bool>(const Config&)>;
    // As restore(option); false when `check` declined.
    QCoro::Task<bool> restore(RestoreOption option, RestoredSettingsCheck check);

    double progress() const { return progress_; }

  signals:
    void progressChanged();

  private:
    const AppPath& paths() const;
    Preferences& preferences() const;
    db::Database& database() const;
    void setProgress(double value);
    // Called on a worker: hands the fraction to the UI thread.
    std::function<void(std::int64_t, std::int64_t)> progressSink();

    BackupActionContext context_;
    double progress_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
