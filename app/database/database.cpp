/*
 * Runs a SQLite file behind a single worker thread. The first piece of work that needs the
 * connection opens it, and opening creates or upgrades the schema before anything else sees the
 * file. A committed write posts the names of its tables back to the thread of the database object,
 * where the watches compare them with their own tables and run their queries again. The
 * connection, the saved open error and the closed flag are worker state without locks, which the
 * destructor may touch only because it first waits for the worker. Changes to several tables are
 * gathered as batch steps and run in one transaction.
 */
#include "app/database/database.h"

#include "app/common/private_files.h"
#include "app/common/service_slot.h"
#include "app/database/dao_support.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/database/upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brisel::db {

Database::Database(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // One long-lived worker: statements run one at a time, in order.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

Database::~Database() {
    // Queued tasks hold a pointer to this object, so they must all have finished before its
    // members go away. After close() the two steps below find nothing left to do.
    pool_.waitForDone();
    // The worker is idle now; the connection can be closed from here.
    connection_.reset();
    removePrivateCopy();
}

Database& Database::instance() { return ServiceSlot<Database>::require("Database::instance()"); }

SqliteConnection& Database::connection() {
    // The order matters: `closed_` is tested first because close() also leaves `connection_`
    // empty, and without the test the next statement would open the file again. A saved open error
    // likewise prevents a second attempt.
    if (closed_) {
        throw DatabaseError("the database is closed");
    }
    if (openError_) {
        throw DatabaseError(*openError_);
    }
    if (!connection_) {
        open();
    }
    return *connection_;
}

void Database::open() {
    try {
        std::filesystem::path path = file();
        if (options_.defensive) {
            // A backup's file is opened on a private copy: its upgrade runs
            // there, and the backup itself is never written.
            path = privateCopy();
        } else {
            // The database holds subscription addresses: its folder and file
            // are this user's alone (SQLite gives its journals the file's
            // mode).
            ensurePrivateFolder(QFile::decodeName(options_.folder.c_str()));
            // Creating the file here, ahead of SQLite, is what allows the mode to be chosen.
            // O_NOFOLLOW makes the call fail when the name is a symbolic link. The descriptor
            // serves no other purpose and is closed at once.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                throw DatabaseError("cannot create " + path.string() + ": " + std::strerror(errno));
            }
            ::close(fd);
        }
        auto connection = std::make_unique<SqliteConnection>(
            path, SqliteConnection::Options{.defensive = options_.defensive, .readOnly = false});
        migrate(*connection);
        // Stored only after the migration has succeeded; if it throws, the local pointer closes
        // the connection and no statement runs on an unfinished schema.
        connection_ = std::move(connection);
    } catch (const std::exception& error) {
        // Every later statement of this run fails the same way; the next
        // start tries again from the stored version.
        openError_ = error.what();
        throw DatabaseError(*openError_);
    }
}

std::filesystem::path Database::privateCopy() {
    if (!std::filesystem::is_regular_file(file())) {
        throw std::runtime_error("no database file at " + file().string());
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "brisel-database-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable buffer
    // and holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a private folder for " + file().string() + ": " +
                                 std::strerror(errno));
    }
    // Remembered before the copy starts, so that a failed copy still leaves a path for
    // removePrivateCopy() to delete.
    privateFolder_ = pattern;  // made with access for this user only
    const std::filesystem::path copy = privateFolder_ / kFileName;
    std::filesystem::copy_file(file(), copy);
    return copy;
}

// Both callers release the connection first, so no open file is deleted. A failed removal goes
// into an error code that is dropped, which keeps it from throwing out of the destructor. Clearing
// the path turns a second call into a no-op.
void Database::removePrivateCopy() {
    if (!privateFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(privateFolder_, ignored);
        privateFolder_.clear();
    }
}

void Database::announce(const TableUpdates& updates) {
    if (updates.empty()) {
        return;
    }
    // The names are computed and captured by value, because `updates` is a local of the write and
    // is gone by the time the queued call runs.
    const auto tables = tableNames(widenUpdates(updates));
    QMetaObject::invokeMethod(
        this, [this, tables] { emit tablesChanged(tables); }, Qt::QueuedConnection);
}

// A step that throws ends the loop before the commit, and its error reaches the returned future.
QFuture<void> Database::commit(Batch batch) {
    return write<void>([batch = std::move(batch)](SqliteConnection& connection, TableUpdates& updates) {
        for (const auto& step : batch.steps()) {
            step(connection, updates);
        }
    });
}

// Waits its turn in the queue, so work asked for earlier still completes; work queued later is
// refused by connection().
QFuture<void> Database::close() {
    return onWorker<void>([this] {
        connection_.reset();
        removePrivateCopy();
        closed_ = true;
    });
}

// Creation on first use is not synchronized here or in the four accessors below, so they should be
// called from one thread.
ProfilesDao& Database::profilesDao() {
    if (!profilesDao_) {
        profilesDao_ = std::make_unique<ProfilesDao>(this);
    }
    return *profilesDao_;
}

ScriptsDao& Database::scriptsDao() {
    if (!scriptsDao_) {
        scriptsDao_ = std::make_unique<ScriptsDao>(this);
    }
    return *scriptsDao_;
}

RulesDao& Database::rulesDao() {
    if (!rulesDao_) {
        rulesDao_ = std::make_unique<RulesDao>(this);
    }
    return *rulesDao_;
}

ProxyGroupsDao& Database::proxyGroupsDao() {
    if (!proxyGroupsDao_) {
        proxyGroupsDao_ = std::make_unique<ProxyGroupsDao>(this);
    }
    return *proxyGroupsDao_;
}

IconRecordsDao& Database::iconRecordsDao() {
    if (!iconRecordsDao_) {
        iconRecordsDao_ = std::make_unique<IconRecordsDao>(this);
    }
    return *iconRecordsDao_;
}

QFuture<void> Database::setProfileCustomData(std::int64_t profileId, std::vector<ProxyGroup> proxyGroups,
                                             std::vector<Rule> rules) {
    // Both changes share one batch, so a failure while writing the rules also undoes the new
    // groups.
    Batch batch;
    ProxyGroupsDao::setAllWithBatch(batch, profileId, std::move(proxyGroups));
    RulesDao::setWithBatch(batch, std::move(rules), profileId);
    return commit(std::move(batch));
}

QFuture<void> Database::restore(std::vector<Profile> profiles, std::vector<Script> scripts,
                                std::vector<Rule> rules, std::vector<ProfileRuleLink> links,
                                std::vector<ProxyGroup> proxyGroups, bool isOverride) {
    if (profiles.empty() && scripts.empty() && rules.empty() && links.empty()) {
        return QtFuture::makeReadyFuture();
    }
    return write<void>([profiles = std::move(profiles), scripts = std::move(scripts),
                        rules = std::move(rules), links = std::move(links),
                        proxyGroups = std::move(proxyGroups),
                        isOverride](SqliteConnection& connection, TableUpdates& updates) {
        std::vector<std::int64_t> restoredIds;
        for (const auto& profile : profiles) {
            restoredIds.push_back(profile.id);
        }
        // Local profiles that the backup lacks: they survive a compatible
        // restore, and so does what they use.
        std::vector<std::int64_t> kept;
        std::vector<std::int64_t> keptScripts;
        // With `isOverride` both lists stay empty, so the steps below are given no local data to
        // spare.
        if (!isOverride) {
            // With local profiles 1, 2, 3 and a backup holding 2 and 4, `kept` becomes 1 and 3.
            // The ids travel as one JSON parameter, so the statement needs no placeholder per id.
            auto select = connection.prepare(
                "SELECT id, script_id FROM profiles WHERE id NOT IN (SELECT value FROM json_each(?))");
            select.bind(1, jsonIdList(restoredIds));
            while (select.step()) {
                kept.push_back(select.int64(0));
                // A profile may have no script, in which case the column is NULL and contributes
                // nothing.
                if (!select.isNull(1)) {
                    keptScripts.push_back(select.int64(1));
                }
            }
        }

        Batch batch;
        if (isOverride) {
            ProfilesDao::setAllWithBatch(batch, profiles);
        } else {
            ProfilesDao::putAllWithBatch(batch, profiles);
        }
        ScriptsDao::setAllWithBatch(batch, scripts, keptScripts);
        RulesDao::restoreWithBatch(batch, rules, links, kept);
        ProxyGroupsDao::setAllWithBatch(batch, std::nullopt, proxyGroups, kept);
        // The steps run directly instead of through commit(): this code is already on the worker
        // inside a transaction, and commit() would queue a separate one behind it.
        for (const auto& step : batch.steps()) {
            step(connection, updates);
        }
    });
}

void migrate(SqliteConnection& connection) {
    const std::int64_t version = connection.userVersion();
    if (version == kSchemaVersion) {
        return;
    }
    Transaction transaction(connection);
    if (version == 0) {
        // Version 0 is a new, empty file. One that already holds tables was
        // not made by this client, or lost its version: creating over it
        // would fail on the first name it holds, so say what is wrong.
        auto existing = connection.prepare(
            "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' LIMIT 1");
        if (existing.step()) {
            throw std::runtime_error("the database file has no schema version but already holds the " +
                                     existing.text(0) + " \"" + existing.text(1) +
                                     "\": it was not made by this application, or it is damaged");
        }
        for (const auto& statement : allSchemaStatements()) {
            connection.exec(statement);
        }
    } else if (version < kSchemaVersion) {
        upgradeFromVersion1(connection);
    }
    // The version is set inside the same transaction as the schema change, so the file cannot end
    // up with new tables and an old number, or the reverse.
    connection.setUserVersion(kSchemaVersion);
    transaction.commit();
}

// Only connects; the first run comes from the refresh() call in Selectable::watch. With `this` as
// the context object, the connection ends when the watch is destroyed.
QueryWatch::QueryWatch(Database* database, std::set<std::string> tables,
                       std::function<void(QueryWatch*)> rerun)
    : QObject(nullptr), tables_(std::move(tables)), rerun_(std::move(rerun)) {
    connect(database, &Database::tablesChanged, this, [this](const std::set<std::string>& changed) {
        for (const auto& table : changed) {
            if (tables_.contains(table)) {
                refresh();
                // One match is enough: a write that touched several of the watched tables causes a
                // single rerun.
                return;
            }
        }
    });
}

}  // namespace brisel::db
