/*
 * Stores proxy groups per profile and a size-limited history of icon addresses in SQLite. Reads
 * return a Selectable or a future over a prepared statement, while writes are queued on the
 * Database or added to a caller's Batch and report what they touch through TableUpdates. A group's
 * place in its profile is a text order key rather than a position number, so moving one group
 * rewrites one row. Renaming a group also reaches into the profile's rules and the other groups'
 * member lists, which is why those steps share a single write.
 */
#include "app/database/proxy_groups_dao.h"

#include "app/common/indexing.h"
#include "app/database/converters.h"
#include "app/database/dao_support.h"
#include "app/database/mappers.h"
#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"

namespace brisel::db {

namespace {

// SQLite sorts NULL before other values, so the IS NULL test comes first: it gives 0 for rows with
// a key and 1 for rows without, which puts the latter at the end.
const char* kOrderedByKey = " ORDER BY \"order\" IS NULL, \"order\"";

}  // namespace

Selectable<std::vector<ProxyGroup>> ProxyGroupsDao::query(std::int64_t profileId) const {
    return {database_, {"proxy_groups"}, [profileId](SqliteConnection& connection) {
                auto statement =
                    connection.prepare("SELECT " + selectColumns(proxyGroupsTable()) +
                                       " FROM proxy_groups WHERE profile_id = ?" + kOrderedByKey);
                statement.bind(1, profileId);
                std::vector<ProxyGroup> groups;
                while (statement.step()) {
                    groups.push_back(readProxyGroup(statement));
                }
                return groups;
            }};
}

Selectable<std::int64_t> ProxyGroupsDao::count(std::int64_t profileId) const {
    return {database_, {"proxy_groups"}, [profileId](SqliteConnection& connection) {
                auto statement = connection.prepare("SELECT COUNT(*) FROM proxy_groups WHERE profile_id = ?");
                statement.bind(1, profileId);
                // COUNT(*) without GROUP BY gives one row even for a profile with no groups, so
                // the zero fallback only covers a step that yields nothing.
                return statement.step() ? statement.int64(0) : std::int64_t{0};
            }};
}

void ProxyGroupsDao::setAllWithBatch(Batch& batch, std::optional<std::int64_t> profileId,
                                     std::vector<ProxyGroup> groups,
                                     std::vector<std::int64_t> keepProfileIds) {
    batch.add([profileId, groups = std::move(groups), keep = std::move(keepProfileIds)](
                  SqliteConnection& connection, TableUpdates& updates) {
        // One key per group in list order, made before anything is written. Keys the groups
        // already carry are ignored, so the list order alone decides the new order.
        const auto keys = indexing().generateNKeysBetween(static_cast<int>(groups.size()));
        if (profileId) {
            // Only this profile's rows go. The delete must come before the upserts below, or it
            // would take the new rows with it.
            removeWhere(connection, updates, proxyGroupsTable(), "profile_id = ?", {*profileId});
        } else {
            // Groups of local profiles that a restore keeps stay with them.
            removeWhere(connection, updates, proxyGroupsTable(),
                        "profile_id IS NULL OR profile_id NOT IN (SELECT value FROM json_each(?))",
                        {jsonIdList(keep)});
        }
        // One RowUpserter serves the whole loop. With no profile the keys still run through the
        // whole list, so the groups of each profile keep their relative order from it.
        RowUpserter rows(connection, updates, proxyGroupsTable());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            rows.put(toChangeSet(groups[i], profileId, keys[i]));
        }
    });
}

// Moves a group by writing its whole row with the given key in place of group.order. The other
// fields are written too, so the caller must pass the group's current state.
QFuture<std::int64_t> ProxyGroupsDao::order(std::int64_t profileId, std::string order,
                                            ProxyGroup group) const {
    return database_->write<std::int64_t>([profileId, order = std::move(order), group = std::move(group)](
                                              SqliteConnection& connection, TableUpdates& updates) {
        return upsert(connection, updates, toChangeSet(group, profileId, order)).rowId;
    });
}

QFuture<std::int64_t> ProxyGroupsDao::put(std::int64_t profileId, ProxyGroup group) const {
    return database_->write<std::int64_t>(
        [profileId, group = std::move(group)](SqliteConnection& connection, TableUpdates& updates) {
            return upsert(connection, updates, toChangeSet(group, profileId, group.order)).rowId;
        });
}

// The schema puts no unique constraint on group names, so one call can delete several rows.
QFuture<int> ProxyGroupsDao::removeByName(std::int64_t profileId, std::string name) const {
    return database_->write<int>(
        [profileId, name = std::move(name)](SqliteConnection& connection, TableUpdates& updates) {
            return removeWhere(connection, updates, proxyGroupsTable(), "profile_id = ? AND name = ?",
                               {profileId, name});
        });
}

namespace {

// Renames a member in the stored member lists of the profile's groups. The
// lists are decoded, renamed member by member and encoded again, so names
// holding quotes or backslashes rename like any other.
void renameMembers(SqliteConnection& connection, std::int64_t profileId, const std::string& newName,
                   const std::string& oldName) {
    // Groups without a member list are left out here, so there is no NULL text to decode.
    auto select = connection.prepare(
        "SELECT id, proxies FROM proxy_groups WHERE profile_id = ? AND proxies IS NOT NULL");
    select.bind(1, profileId);
    // New lists are collected first and written after the select has finished, so the query never
    // walks over rows that are being changed under it.
    std::vector<std::pair<std::int64_t, std::string>> changed;
    while (select.step()) {
        auto members = decodeStringList(select.text(1));
        // Only lists that held the old name are written back. With A renamed to C, ["A","B","A"]
        // is stored as ["C","B","C"], while ["B"] causes no write.
        bool renamed = false;
        for (auto& member : members) {
            if (member == oldName) {
                member = newName;
                renamed = true;
            }
        }
        if (renamed) {
            changed.emplace_back(select.int64(0), encodeStringList(members));
        }
    }
    auto update = connection.prepare("UPDATE proxy_groups SET proxies = ? WHERE id = ?");
    for (const auto& [id, proxies] : changed) {
        // A statement that has run must be reset before SQLite accepts new bindings for it.
        update.reset();
        update.bind(1, std::string_view(proxies)).bind(2, id);
        update.exec();
    }
}

}  // namespace

QFuture<std::int64_t> ProxyGroupsDao::putRenamed(std::int64_t profileId, ProxyGroup group,
                                                 std::string oldName) const {
    return database_->write<std::int64_t>([profileId, group = std::move(group), oldName = std::move(oldName)](
                                              SqliteConnection& connection, TableUpdates& updates) {
        renameCustomRuleTargets(connection, updates, profileId, group.name, oldName);
        renameMembers(connection, profileId, group.name, oldName);
        // Written last, so the row of the renamed group ends up exactly as passed in, including
        // its member list, whatever the step before did to the stored one.
        return upsert(connection, updates, toChangeSet(group, profileId, group.order)).rowId;
    });
}

IconRecordsDao::IconRecordsDao(Database* database, std::int64_t limit, Clock clock)
    : database_(database), limit_(limit), clock_(std::move(clock)) {
    // An empty std::function would throw when called, so a missing clock is replaced here and the
    // put methods can call it unchecked. Passing a clock lets the caller control the recorded
    // times.
    if (!clock_) {
        clock_ = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
    }
}

namespace {

// Writes the address with its time, then trims the table. The upsert comes first so that the count
// includes the new row: with a limit of 1000 and 1001 rows afterwards, the single oldest row goes.
// The table is keyed by url, so recording a known address only refreshes its time and does not
// grow the table.
void recordIcon(SqliteConnection& connection, TableUpdates& updates, const std::string& url, std::int64_t now,
                std::int64_t limit) {
    upsert(connection, updates, ChangeSet{&iconRecordsTable(), {{"url", url}, {"last_accessed", now}}});
    auto count = connection.prepare("SELECT COUNT(*) FROM icon_records");
    const std::int64_t total = count.step() ? count.int64(0) : 0;
    if (total > limit) {
        removeWhere(connection, updates, iconRecordsTable(),
                    "url IN (SELECT url FROM icon_records ORDER BY last_accessed ASC LIMIT ?)",
                    {total - limit});
    }
}

}  // namespace

QFuture<void> IconRecordsDao::put(std::string url) const {
    // The clock is read when the method is called, not when the queued write runs, so the recorded
    // time does not include any wait.
    const std::int64_t now = clock_();
    return database_->write<void>(
        [url = std::move(url), now, limit = limit_](SqliteConnection& connection, TableUpdates& updates) {
            recordIcon(connection, updates, url, now, limit);
        });
}

QFuture<void> IconRecordsDao::putIfAbsent(std::string url) const {
    // The look-up and the put run as one step on the worker, so two callers
    // cannot both miss and both write.
    const std::int64_t now = clock_();
    return database_->write<void>(
        [url = std::move(url), now, limit = limit_](SqliteConnection& connection, TableUpdates& updates) {
            auto statement = connection.prepare("SELECT 1 FROM icon_records WHERE url = ?");
            statement.bind(1, url);
            // A known address keeps its old last_accessed value, so this call does not protect it
            // from eviction the way put does.
            if (!statement.step()) {
                recordIcon(connection, updates, url, now, limit);
            }
        });
}

QFuture<std::vector<IconRecord>> IconRecordsDao::query(std::string text) const {
    return database_->read<std::vector<IconRecord>>([text = std::move(text)](SqliteConnection& connection) {
        auto statement = connection.prepare(
            "SELECT url, last_accessed FROM icon_records WHERE url LIKE ? ORDER BY last_accessed DESC");
        // The text is bound as a value, so quotes in it cannot break the statement. An empty text
        // gives "%%", which matches every address.
        statement.bind(1, "%" + text + "%");
        std::vector<IconRecord> records;
        while (statement.step()) {
            records.push_back({statement.text(0), statement.int64(1)});
        }
        return records;
    });
}

}  // namespace brisel::db
