/*
 * Saves the settings document, removes profile and script files that no row owns, and wipes the
 * client's data. Saves run debounced or at once through savePreferences, which remembers the last
 * failure. The wipe sets wiped_, and from then on both save paths do nothing, so cleared settings
 * are not written back. The prune and the wipe are coroutines that read ids and settings through
 * the context; the prune deletes its files on a worker thread.
 */
#include "app/providers/actions/store_action.h"

#include "app/archive/archive_tasks.h"
#include "app/common/common_print.h"
#include "app/common/debounce.h"
#include "app/common/exception_text.h"
#include "app/database/database.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <set>
#include <stdexcept>

namespace brisel {
namespace {

// A file this young may belong to a profile or script whose row is still
// on its way to the database (a download saves the file first): the prune
// leaves it for a later run.
constexpr qint64 kPruneGraceSeconds = 10 * 60;

// A file whose name yields no id is owned by nobody and counts as an orphan.
bool ownedBy(const QString& path, const std::set<std::int64_t>& ids) {
    const std::optional<std::int64_t> id = storedIdOf(QFileInfo(path).fileName());
    return id && ids.count(*id) > 0;
}

// A missing file counts as removed. The second check covers a file that vanished between the first
// check and the removal.
void removeFile(const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path) && QFileInfo::exists(path)) {
        throw std::runtime_error("cannot delete " + path.toStdString());
    }
}

}  // namespace

StoreAction::StoreAction(StoreActionContext context) : context_(std::move(context)) {}

// A pending save is dropped, not written; an owner that wants it stored calls
// savePendingPreferences first.
StoreAction::~StoreAction() {
    *alive_ = false;
    keyed().cancel(FunctionTag::savePreferences);
}

// Here and in the three accessors below, an object given in the context takes precedence over the
// application-wide one.
Debouncer& StoreAction::keyed() const { return context_.debouncer ? *context_.debouncer : debouncer(); }

const AppPath& StoreAction::paths() const { return context_.paths ? *context_.paths : appPath(); }

Preferences& StoreAction::preferences() const {
    return context_.preferences ? *context_.preferences : Preferences::instance();
}

CoreController& StoreAction::core() const { return context_.core ? *context_.core : coreController(); }

void StoreAction::savePreferencesDebounce() {
    if (wiped_) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    keyed().call(FunctionTag::savePreferences, [this, alive] {
        if (!alive.expired()) {
            savePreferences();
        }
    });
}

std::optional<QString> StoreAction::savePreferences() {
    // After a wipe this answers like a success although nothing is stored.
    if (wiped_) {
        return std::nullopt;
    }
    const Config document = context_.settings.read();
    lastSaveFailure_ = context_.storeDocument ? context_.storeDocument(document)
                                              : storeSettingsDocument(preferences(), document);
    if (lastSaveFailure_) {
        commonPrint().log(QStringLiteral("savePreferences failed: ") + *lastSaveFailure_, LogLevel::warning);
    }
    return lastSaveFailure_;
}

std::optional<QString> StoreAction::savePendingPreferences() {
    if (!keyed().isPending(FunctionTag::savePreferences)) {
        return std::nullopt;
    }
    // Cancelled before the direct save, so the same document is not written a second time when the
    // delay ends.
    keyed().cancel(FunctionTag::savePreferences);
    return savePreferences();
}

QCoro::Task<void> StoreAction::shakingStore() {
    // Taken before the first wait, so the time spent scanning does not shorten the grace period.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const std::vector<std::int64_t> profiles = context_.profileIds();
    auto readingScripts = context_.scriptIds();
    const std::vector<std::int64_t> scripts = co_await readingScripts;
    auto scanning = shakingProfileTask(profiles, scripts, &paths());
    const QStringList found = co_await scanning;
    // Rows stored while the folders were read own their files after all.
    std::set<std::int64_t> profilesNow;
    for (const std::int64_t id : context_.profileIds()) profilesNow.insert(id);
    auto rereadingScripts = context_.scriptIds();
    std::set<std::int64_t> scriptsNow;
    for (const std::int64_t id : co_await rereadingScripts) scriptsNow.insert(id);
    const QString scriptsFolder = QDir(paths().scriptsDirPath()).absolutePath();
    QStringList orphans;
    for (const QString& path : found) {
        // Profiles and scripts have separate ids, so the folder decides which set counts: a
        // profile with id 7 does not protect a script file with id 7.
        const bool script = QFileInfo(path).absolutePath() == scriptsFolder;
        if (!ownedBy(path, script ? scriptsNow : profilesNow)) orphans.push_back(path);
    }
    // With a prune started at 12:00 the cutoff is 11:50: an orphan modified at 11:55 stays, one
    // from 11:40 is deleted.
    const QDateTime cutoff = started.addSecs(-kPruneGraceSeconds);
    auto deleting = QtConcurrent::run([orphans, cutoff] {
        for (const QString& path : orphans) {
            if (QFileInfo(path).lastModified().toUTC() > cutoff) continue;
            removeFile(path);
        }
    });
    co_await deleting;
}

QCoro::Task<void> StoreAction::handleClear() {
    // Rows and provider folders are merged, so effects whose profile row is already gone are
    // cleared too; the set keeps an id found in both from being cleared twice.
    std::set<std::int64_t> ids;
    for (const std::int64_t id : context_.profileIds()) {
        ids.insert(id);
    }
    const QDir providers(paths().getProvidersRootPath());
    for (const QString& name : providers.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qlonglong id = name.toLongLong(&isNumber, 10);
        // A folder named "12" adds id 12; "abc" and "0" are skipped.
        if (isNumber && id >= 1) {
            ids.insert(id);
        }
    }
    // All at once; the first failure stops the wipe before anything is deleted.
    std::vector<Future<std::string>> clearing;
    for (const std::int64_t id : ids) {
        clearing.push_back(futureOf(core().clearEffect(id)));
    }
    std::exception_ptr clearFailure;
    // Every call is awaited even after one has failed, so none is still running when the first
    // failure is rethrown. A non-empty reply is only logged and does not stop the wipe.
    for (const auto& cleared : clearing) {
        try {
            const std::string reply = co_await cleared;
            if (!reply.empty()) {
                commonPrint().log(QString::fromStdString(reply), LogLevel::warning);
            }
        } catch (...) {
            if (!clearFailure) {
                clearFailure = std::current_exception();
            }
        }
    }
    if (clearFailure) {
        std::rethrow_exception(clearFailure);
    }

    preferences().clearPreferences();
    // Set before the database close is awaited, because a save that runs during that wait would
    // write the old settings back.
    wiped_ = true;
    keyed().cancel(FunctionTag::savePreferences);
    commonPrint().log(QStringLiteral("clear preferences"), LogLevel::info);

    if (context_.closeDatabase) {
        auto closing = context_.closeDatabase();
        co_await closing;
    } else {
        auto closing = db::Database::instance().close();
        co_await closing;
    }

    // The database is closed: whatever fails now, the client ends.
    try {
        const QString database = paths().databasePath();
        // SQLite keeps these side files next to the database; one left behind could be taken for
        // part of a new database of the same name.
        for (const QString& suffix :
             {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            removeFile(database + suffix);
        }
        const QString profilesFolder = paths().profilesPath();
        if (QFileInfo::exists(profilesFolder) && !QDir(profilesFolder).removeRecursively()) {
            throw std::runtime_error("cannot delete " + profilesFolder.toStdString());
        }
        removeFile(paths().configFilePath());
        removeFile(paths().backupFilePath());
        // Cleared once more to catch what was written to the store while the close was awaited.
        preferences().clearPreferences();
    } catch (...) {
        // The first failing step skips the remaining deletions, but the exit below still runs.
        commonPrint().log(QStringLiteral("handleClear error: ") +
                              exceptionText(std::current_exception(), QStringLiteral("unknown failure")),
                          LogLevel::error);
    }
    if (context_.handleExit) {
        auto exiting = context_.handleExit();
        co_await exiting;
    }
}

}  // namespace brisel
