/*
 * Reads and writes the profiles and scripts tables. Reads are returned as a Selectable that holds
 * the table names and a function running the SQL and building the result. Writes are functions
 * handed to the database, either directly or in a Batch; the WithBatch methods only add to the
 * caller's batch, so several changes can share one commit. Deleting profiles also deletes their
 * links and proxy groups, and then the rules left without a link.
 */
#include "app/database/profiles_dao.h"

#include "app/database/dao_support.h"
#include "app/database/mappers.h"
#include "app/models/record_support.h"

namespace brisel::db {

// Packs ids into one text, 3 and 5 as [3,5] and no ids as [], so that a query can take a list of
// any length through a single json_each(?) parameter.
std::string jsonIdList(const std::vector<std::int64_t>& ids) { return Json(ids).dump(); }

std::string jsonTextList(const std::vector<std::string>& texts) { return Json(texts).dump(); }

// The links have to go before the rules, because the last statement finds unlinked rules by what
// is left in the mapping table. A rule linked to profiles 7 and 8 stays when only 7 is removed,
// and links with a NULL profile_id match no listed id, so their rules stay too. The last step
// covers the whole rules table: a rule whose link is not stored yet is deleted as well.
void removeProfileData(SqliteConnection& connection, TableUpdates& updates,
                       const std::string& profileIdsJson) {
    const std::string inList = " IN (SELECT value FROM json_each(?))";
    removeWhere(connection, updates, profileRuleLinksTable(), "profile_id" + inList, {profileIdsJson});
    removeWhere(connection, updates, proxyGroupsTable(), "profile_id" + inList, {profileIdsJson});
    removeWhere(connection, updates, rulesTable(), "id NOT IN (SELECT rule_id FROM profile_rule_mapping)");
}

namespace {

void deleteProfilesNotIn(SqliteConnection& connection, TableUpdates& updates,
                         const std::vector<std::int64_t>& keep) {
    std::vector<std::int64_t> gone;
    // The ids are collected before the delete, since afterwards the table no longer shows which
    // profiles went. An empty keep list becomes [], and NOT IN an empty set is true for every row,
    // so all profiles are removed.
    auto select =
        connection.prepare("SELECT id FROM profiles WHERE id NOT IN (SELECT value FROM json_each(?))");
    select.bind(1, jsonIdList(keep));
    while (select.step()) {
        gone.push_back(select.int64(0));
    }
    removeWhere(connection, updates, profilesTable(), "id NOT IN (SELECT value FROM json_each(?))",
                {jsonIdList(keep)});
    // When no profile went, the sweep for unlinked rules is skipped along with the rest.
    if (!gone.empty()) {
        removeProfileData(connection, updates, jsonIdList(gone));
    }
}

}  // namespace

Selectable<std::vector<Profile>> ProfilesDao::query() const {
    return {database_, {"profiles"}, [](SqliteConnection& connection) {
                // SQLite sorts NULL first, so the IS NULL term, 0 or 1, comes ahead to put
                // profiles without an order last; id settles equal orders. One unreadable row
                // throws and fails the whole list.
                auto statement =
                    connection.prepare("SELECT " + selectColumns(profilesTable()) +
                                       " FROM profiles ORDER BY \"order\" IS NULL, \"order\", id");
                std::vector<Profile> profiles;
                while (statement.step()) {
                    profiles.push_back(readProfile(statement));
                }
                return profiles;
            }};
}

// Makes the table match the list. The position replaces each profile's own order, so three
// profiles get 0, 1 and 2. Profiles not listed are deleted with their data, and an empty list
// deletes them all.
void ProfilesDao::setAllWithBatch(Batch& batch, std::vector<Profile> profiles) {
    batch.add([profiles = std::move(profiles)](SqliteConnection& connection, TableUpdates& updates) {
        std::vector<std::int64_t> ids;
        RowUpserter rows(connection, updates, profilesTable());
        for (std::size_t index = 0; index < profiles.size(); ++index) {
            ids.push_back(profiles[index].id);
            rows.put(
                toChangeSet(profiles[index], std::optional<std::int64_t>(static_cast<std::int64_t>(index))));
        }
        deleteProfilesNotIn(connection, updates, ids);
    });
}

QFuture<void> ProfilesDao::setAll(std::vector<Profile> profiles) const {
    Batch batch;
    setAllWithBatch(batch, std::move(profiles));
    return database_->commit(std::move(batch));
}

// Unlike setAllWithBatch, this leaves unlisted profiles alone and writes each profile's own order,
// NULL when it has none.
void ProfilesDao::putAllWithBatch(Batch& batch, std::vector<Profile> profiles) {
    batch.add([profiles = std::move(profiles)](SqliteConnection& connection, TableUpdates& updates) {
        RowUpserter rows(connection, updates, profilesTable());
        for (const auto& profile : profiles) {
            rows.put(toChangeSet(profile));
        }
    });
}

QFuture<void> ProfilesDao::putAll(std::vector<Profile> profiles) const {
    Batch batch;
    putAllWithBatch(batch, std::move(profiles));
    return database_->commit(std::move(batch));
}

QFuture<std::int64_t> ProfilesDao::put(Profile profile) const {
    return database_->write<std::int64_t>(
        [profile = std::move(profile)](SqliteConnection& c, TableUpdates& u) {
            return upsert(c, u, toChangeSet(profile)).rowId;
        });
}

// The result counts profile rows alone, not the links, groups or rules removed with them. The
// clean-up runs even when no profile had the id.
QFuture<int> ProfilesDao::remove(std::int64_t id) const {
    return database_->write<int>([id](SqliteConnection& connection, TableUpdates& updates) {
        const int removed = removeWhere(connection, updates, profilesTable(), "id = ?", {id});
        removeProfileData(connection, updates, jsonIdList({id}));
        return removed;
    });
}

Selectable<std::vector<std::string>> ProfilesDao::fileNames() const {
    return {database_, {"profiles"}, [](SqliteConnection& connection) {
                // The name depends on the id alone: profile 12 gives 12.yaml whatever its label.
                // Without an ORDER BY, callers cannot rely on the order of the names.
                auto statement = connection.prepare("SELECT id FROM profiles");
                std::vector<std::string> names;
                while (statement.step()) {
                    names.push_back(std::to_string(statement.int64(0)) + ".yaml");
                }
                return names;
            }};
}

Selectable<std::vector<Script>> ScriptsDao::query() const {
    return {database_, {"scripts"}, [](SqliteConnection& connection) {
                auto statement =
                    connection.prepare("SELECT " + selectColumns(scriptsTable()) + " FROM scripts");
                std::vector<Script> scripts;
                while (statement.step()) {
                    scripts.push_back(readScript(statement));
                }
                return scripts;
            }};
}

// A missing script is an empty optional, not a failure. The lambda's return type has to be written
// out, because std::nullopt and a Script are different types and none could be deduced.
Selectable<std::optional<Script>> ScriptsDao::get(std::int64_t scriptId) const {
    return {database_, {"scripts"}, [scriptId](SqliteConnection& connection) -> std::optional<Script> {
                auto statement = connection.prepare("SELECT " + selectColumns(scriptsTable()) +
                                                    " FROM scripts WHERE id = ?");
                statement.bind(1, scriptId);
                if (!statement.step()) {
                    return std::nullopt;
                }
                return readScript(statement);
            }};
}

// keepIds names rows that must survive although they are not rewritten. With scripts 1, 2 and 4
// stored, a list holding script 4 and a keepIds of 2 rewrites 4, leaves 2 as it is and deletes 1.
// With both empty, every script is deleted.
void ScriptsDao::setAllWithBatch(Batch& batch, std::vector<Script> scripts,
                                 std::vector<std::int64_t> keepIds) {
    batch.add([scripts = std::move(scripts), keepIds = std::move(keepIds)](SqliteConnection& connection,
                                                                           TableUpdates& updates) {
        std::vector<std::int64_t> ids = keepIds;
        RowUpserter rows(connection, updates, scriptsTable());
        for (const auto& script : scripts) {
            ids.push_back(script.id);
            rows.put(toChangeSet(script));
        }
        removeWhere(connection, updates, scriptsTable(), "id NOT IN (SELECT value FROM json_each(?))",
                    {jsonIdList(ids)});
    });
}

QFuture<std::int64_t> ScriptsDao::put(Script script) const {
    return database_->write<std::int64_t>([script = std::move(script)](SqliteConnection& c, TableUpdates& u) {
        return upsert(c, u, toChangeSet(script)).rowId;
    });
}

QFuture<int> ScriptsDao::remove(std::int64_t id) const {
    return database_->write<int>([id](SqliteConnection& c, TableUpdates& u) {
        return removeWhere(c, u, scriptsTable(), "id = ?", {id});
    });
}

// Follows the same scheme as for profiles with another ending, so script 12 gives 12.js.
Selectable<std::vector<std::string>> ScriptsDao::fileNames() const {
    return {database_, {"scripts"}, [](SqliteConnection& connection) {
                auto statement = connection.prepare("SELECT id FROM scripts");
                std::vector<std::string> names;
                while (statement.step()) {
                    names.push_back(std::to_string(statement.int64(0)) + ".js");
                }
                return names;
            }};
}

}  // namespace brisel::db
