/*
 * Packs the settings, database and profile and script files into an archive, and brings them back
 * from one. A backup gathers the file names and the sealed settings document, then leaves the
 * building to the archive task. A restore reads into staged files, lets the caller decline, and
 * then writes rows, files and settings in that order, with cleanup shared by every outcome. Worker
 * progress is queued to the object's own thread, and only these two operations set the final value
 * of 1.
 */
#include "app/providers/actions/backup_action.h"

#include "app/archive/archive_tasks.h"
#include "app/common/crypto/settings_secrets.h"
#include "app/common/private_files.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/l10n/app_localizations.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <stdexcept>

namespace brisel {
namespace {

// Raised when the restore folder is absent or the archived settings cannot be read; restore()
// cleans up before passing it on.
class BackupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The archive's settings document as this client holds it: the secrets
// opened, the data version left out.
Config readArchivedConfig(Json document) {
    document.erase("version");
    return Config::fromJson(openSettingsSecrets(std::move(document)));
}

}  // namespace

BackupAction::BackupAction(BackupActionContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

BackupAction::~BackupAction() { *alive_ = false; }

const AppPath& BackupAction::paths() const { return context_.paths ? *context_.paths : appPath(); }

Preferences& BackupAction::preferences() const {
    return context_.preferences ? *context_.preferences : Preferences::instance();
}

db::Database& BackupAction::database() const {
    return context_.database ? *context_.database : db::Database::instance();
}

void BackupAction::setProgress(double value) {
    // Notifies only on a real change, so resetting an already zero progress emits nothing.
    if (value != progress_) {
        progress_ = value;
        emit progressChanged();
    }
}

std::function<void(std::int64_t, std::int64_t)> BackupAction::progressSink() {
    QPointer<BackupAction> self(this);
    return [self](std::int64_t done, std::int64_t total) {
        // An unknown total counts as 0 instead of dividing by zero; 50 of 200 gives 0.25, which is
        // ignored if progress already stands at 0.4. Reports of 1 are dropped as well, since the
        // task finishing its bytes is not yet the end of the operation.
        const double value = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
        QMetaObject::invokeMethod(
            self.data(),
            [self, value] {
                // Only forward: a late report of an earlier step never pulls it back.
                if (self && value > self->progress_ && value < 1.0) {
                    self->setProgress(value);
                }
            },
            Qt::QueuedConnection);
    };
}

QCoro::Task<QString> BackupAction::backup() {
    setProgress(0);
    auto profileNames = database().profilesDao().fileNames().get();
    auto scriptNames = database().scriptsDao().fileNames().get();
    const std::vector<std::string> profiles = co_await profileNames;
    const std::vector<std::string> scripts = co_await scriptNames;

    Json document = sealSettingsSecrets(context_.settings.read().toJson());
    // The version is added after sealing and sits beside the settings; readArchivedConfig()
    // removes it again before decoding.
    document["version"] = preferences().getVersion();

    QStringList names;
    for (const auto& name : profiles) {
        names.push_back(QString::fromStdString(name));
    }
    for (const auto& name : scripts) {
        names.push_back(QString::fromStdString(name));
    }
    BackupOptions options;
    options.progress = progressSink();
    auto building =
        backupTask(std::move(document), std::move(names), std::move(options), &paths(), &database());
    const QString path = co_await building;
    setProgress(1);
    co_return path;
}

QCoro::Task<void> BackupAction::restore(RestoreOption option) {
    auto restoring = restore(option, RestoredSettingsCheck());
    co_await restoring;
}

QCoro::Task<bool> BackupAction::restore(RestoreOption option, RestoredSettingsCheck check) {
    setProgress(0);
    bool declined = false;
    const QString restoreFolder = paths().restoreDirPath();
    // The strategy comes from the settings in force now, not from those in the archive, and is
    // read before they can be replaced.
    const bool isOverride =
        context_.settings.read().appSettingProps.restoreStrategy == RestoreStrategy::override;
    std::exception_ptr failure;
    std::vector<StagedFile> staged;
    try {
        RestoreOptions options;
        options.progress = progressSink();
        auto reading = restoreTask(std::move(options), &paths());
        RestoreResult result = co_await reading;
        staged = result.staged;
        if (!QFileInfo(restoreFolder).isDir()) {
            throw BackupError(AppLocalizations().restoreException().toStdString());
        }
        MigrationData& data = result.data;

        // Everything is read and checked before anything is written.
        std::optional<Config> restored;
        // For onlyProfiles, or an archive without settings, `restored` stays empty: the check is
        // not asked and the current settings are left alone.
        if (option != RestoreOption::onlyProfiles && data.configMap) {
            try {
                restored = readArchivedConfig(*data.configMap);
            } catch (const std::exception& error) {
                throw BackupError(std::string("the archive's settings cannot be read: ") + error.what());
            }
        }
        if (restored && check) {
            auto asking = check(*restored);
            declined = !co_await asking;
        }
        if (!declined) {
            auto writing =
                database().restore(std::move(data.profiles), std::move(data.scripts), std::move(data.rules),
                                   std::move(data.links), std::move(data.proxyGroups), isOverride);
            co_await writing;
            commitStagedFiles(staged);
            // Once committed, the files belong to their final places, so the list is emptied to
            // leave the discard below nothing to act on. After a refusal or an earlier failure it
            // is still full.
            staged.clear();
            if (restored) {
                // The excluded Wi-Fi names belong to this computer.
                restored->excludeSSIDs = context_.settings.read().excludeSSIDs;
                context_.settings.write(*restored);
            }
        }
    } catch (...) {
        // The exception is held rather than rethrown here so that success, refusal and failure all
        // pass through the same cleanup.
        failure = std::current_exception();
    }
    discardStagedFiles(staged);
    QDir(restoreFolder).removeRecursively();
    if (failure) {
        // Leaves progress at its last value below 1, while a declined restore still ends at 1 and
        // returns false.
        std::rethrow_exception(failure);
    }
    setProgress(1);
    co_return !declined;
}

}  // namespace brisel
