#pragma once

#include "app/database/database.h"
#include "app/models/profile.h"
#include "app/models/script.h"

#include <QFuture>

#include <string>
#include <vector>

namespace brisel::db {

class ProfilesDao {
  public:
    explicit ProfilesDao(Database* database) : database_(database) {}

    // All profiles by position (profiles without one last), then by id.
    Selectable<std::vector<Profile>> query() const;
    // Replaces the whole list; positions become 0, 1, 2, ... in list order.
    QFuture<void> setAll(std::vector<Profile> profiles) const;
    static void setAllWithBatch(Batch& batch, std::vector<Profile> profiles);
    QFuture<void> putAll(std::vector<Profile> profiles) const;
    static void putAllWithBatch(Batch& batch, std::vector<Profile> profiles);
    // One whole-row upsert; the future holds the row id.
    QFuture<std::int64_t> put(Profile profile) const;
    // Deletes the profile together with its rule links and custom groups
    // (and the rules no link refers to any more), in one transaction.
    QFuture<int> remove(std::int64_t id) const;
    // "<id>.yaml" for every profile.
    Selectable<std::vector<std::string>> fileNames() const;

  private:
    Database* database_;
};

class ScriptsDao {
  public:
    explicit ScriptsDao(Database* database) : database_(database) {}

    Selectable<std::vector<Script>> query() const;
    Selectable<std::optional<Script>> get(std::int64_t scriptId) const;
    // The scripts become exactly `scripts`, plus those in `keepIds`.
    static void setAllWithBatch(Batch& batch, std::vector<Script> scripts,
                                std::vector<std::int64_t> keepIds = {});
    QFuture<std::int64_t> put(Script script) const;
    QFuture<int> remove(std::int64_t id) const;
    // "<id>.js" for every script.
    Selectable<std::vector<std::string>> fileNames() const;

  private:
    Database* database_;
};

// Removes the given profiles' links and custom groups and every rule that no
// link refers to any more. Used wherever profiles are deleted.
void removeProfileData(SqliteConnection& connection, TableUpdates& updates,
                       const std::string& profileIdsJson);

// A JSON array text of the values, for "IN (SELECT value FROM json_each(?))".
std::string jsonIdList(const std::vector<std::int64_t>& ids);
std::string jsonTextList(const std::vector<std::string>& texts);

}  // namespace brisel::db
