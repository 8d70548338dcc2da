#pragma once

// The start-up settings migration: reads the stored settings document and
// its data version, returns the Config to run with, and upgrades data of the
// legacy format (data version 0) to the current one (1).
//
// A failed migration can be retried: the legacy-to-new id table is kept in
// the preferences store (key "migration_ids") until the migration has
// completed, so a retry gives the same ids and the database's upserts
// replace the rows the failed run wrote.

#include "app/common/traced_error.h"
#include "app/migration/legacy_conversion.h"
#include "app/models/settings.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace brisel {

class Preferences;
namespace db {
class Database;
}

class MigrationError : public TracedError {
  public:
    using TracedError::TracedError;
};

// What the migration reads and writes: the preferences store and the database.
class MigrationStore {
  public:
    virtual ~MigrationStore() = default;
    virtual std::optional<Json> getConfigMap() = 0;
    virtual int getVersion() = 0;
    virtual std::optional<Json> getTandrelConfigMap() = 0;
    virtual bool saveConfig(const Config& config) = 0;
    virtual QCoro::Task<> restore(MigrationData data) = 0;
    virtual void clearTandrelConfig() = 0;
    virtual void setVersion() = 0;
    virtual LegacyIdTable getIdTable() = 0;
    virtual void setIdTable(const LegacyIdTable& ids) = 0;
    virtual void clearIdTable() = 0;
    // Whether the stored document `map` (read as `config`) still holds a
    // secret in clear, so that start-up writes it again sealed.
    virtual bool holdsSecretsInClear(const Json& map, const Config& config);
};

// Over a preferences store and a database.
class AppMigrationStore : public MigrationStore {
  public:
    AppMigrationStore(Preferences& preferences, db::Database& database);
    std::optional<Json> getConfigMap() override;
    int getVersion() override;
    std::optional<Json> getTandrelConfigMap() override;
    bool saveConfig(const Config& config) override;
    QCoro::Task<> restore(MigrationData data) override;
    void clearTandrelConfig() override;
    void setVersion() override;
    LegacyIdTable getIdTable() override;
    void setIdTable(const LegacyIdTable& ids) override;
    void clearIdTable() override;
    // The document is read with its secrets opened and written sealed.
    bool holdsSecretsInClear(const Json& map, const Config& config) override;

  private:
    Preferences& preferences_;
    db::Database& database_;
    bool storedInClear_ = false;
};

class Migration {
  public:
    static constexpr int kCurrentVersion = 1;
    static constexpr const char* kIdTableKey = "migration_ids";

    // `homeFolder` holds the legacy profile files and receives the new ones.
    Migration(MigrationStore& store, QString homeFolder);

    QCoro::Task<Config> run();

    // The installed migration: AppServices' is over an AppMigrationStore of
    // its preferences and database, and the home folder.
    static Migration& instance();

  private:
    MigrationStore& store_;
    QString home_;
};

}  // namespace brisel
