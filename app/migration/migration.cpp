/*
 * Decides at start-up whether the stored settings can be used as they are or must be upgraded, and
 * adapts the preferences and the database to the interface this works through. Reading the
 * document comes first, as it also notes whether a secret was stored in clear. At the current
 * version a readable document is returned at once; otherwise records go to the database, then the
 * config to the preferences, and the version is written only after both.
 */
#include "app/migration/migration.h"

#include "app/common/app_path.h"
#include "app/common/crypto/settings_secrets.h"
#include "app/common/service_slot.h"
#include "app/database/database.h"
#include "app/prefs/preferences.h"

#include <QCoro/QCoroFuture>

namespace brisel {

AppMigrationStore::AppMigrationStore(Preferences& preferences, db::Database& database)
    : preferences_(preferences), database_(database) {}

// Equal texts mean the password was stored just as it is used, so not in a protected form. A
// missing or empty stored password gives false.
bool MigrationStore::holdsSecretsInClear(const Json& map, const Config& config) {
    const auto stored = storedDavPassword(map);
    return stored && *stored == config.davProps.value_or(DAVProps()).password;
}

std::optional<Json> AppMigrationStore::getConfigMap() {
    std::optional<Json> stored = preferences_.getConfigMap();
    DataProtection* protection = ServiceSlot<DataProtection>::get();
    // Must look at the document before the next step opens its secrets, after which sealed and
    // clear values look alike. Without a protection service the flag is false and the document is
    // returned as stored.
    storedInClear_ = stored && protection != nullptr && brisel::holdsSecretsInClear(*stored);
    if (stored && protection != nullptr) {
        stored = openSettingsSecrets(std::move(*stored), *protection);
    }
    return stored;
}

// Ignores the arguments, since the map given here has already been opened; the answer is what the
// last getConfigMap() saw.
bool AppMigrationStore::holdsSecretsInClear(const Json&, const Config&) { return storedInClear_; }
int AppMigrationStore::getVersion() { return preferences_.getVersion(); }
std::optional<Json> AppMigrationStore::getTandrelConfigMap() { return preferences_.getTandrelConfigMap(); }
bool AppMigrationStore::saveConfig(const Config& config) {
    try {
        DataProtection* protection = ServiceSlot<DataProtection>::get();
        return protection != nullptr
                   ? preferences_.saveConfigMap(sealSettingsSecrets(config.toJson(), *protection))
                   : preferences_.saveConfig(config);
    } catch (const PreferencesError&) {
        // Only a PreferencesError becomes false; other exceptions reach the caller.
        return false;
    }
}
QCoro::Task<> AppMigrationStore::restore(MigrationData data) {
    auto writing = database_.restore(std::move(data.profiles), std::move(data.scripts), std::move(data.rules),
                                     std::move(data.links), std::move(data.proxyGroups));
    co_await writing;
}
void AppMigrationStore::clearTandrelConfig() { preferences_.clearTandrelConfig(); }
void AppMigrationStore::setVersion() { preferences_.setVersion(Migration::kCurrentVersion); }

LegacyIdTable AppMigrationStore::getIdTable() {
    LegacyIdTable ids;
    const auto stored = preferences_.get(Migration::kIdTableKey);
    if (stored && stored->is_object()) {
        for (const auto& [key, value] : stored->items()) {
            // Entries that are not integers are skipped: {"a": 5, "b": "x"} loads only a.
            if (value.is_number_integer()) {
                ids.emplace(key, value.get<std::int64_t>());
            }
        }
    }
    return ids;
}

void AppMigrationStore::setIdTable(const LegacyIdTable& ids) {
    Json table = Json::object();
    for (const auto& [key, value] : ids) {
        table[key] = value;
    }
    preferences_.set(Migration::kIdTableKey, std::move(table));
}

void AppMigrationStore::clearIdTable() {
    try {
        // Runs after the version is written, so an error here must not turn a finished migration
        // into a failed one.
        preferences_.remove(Migration::kIdTableKey);
    } catch (const std::exception&) {
    }
}

Migration::Migration(MigrationStore& store, QString homeFolder)
    : store_(store), home_(std::move(homeFolder)) {}

// The coroutine uses store_ and home_ after it suspends, so this object and the store must outlive
// the task.
QCoro::Task<Config> Migration::run() {
    std::optional<Json> configMap = store_.getConfigMap();
    const int version = store_.getVersion();
    if (version > kCurrentVersion) {
        throw MigrationError("Local data version " + std::to_string(version) + " is newer than " +
                             std::to_string(kCurrentVersion) + ".");
    }
    bool legacyAtCurrent = false;
    if (version == kCurrentVersion) {
        if (!configMap) {
            co_return Config();
        }
        std::optional<Config> config;
        try {
            config = Config::fromJson(*configMap);
        } catch (const std::exception&) {
            if (!isLegacySettings(*configMap)) {
                throw MigrationError("Local data is damaged. A reset is required to fix this issue.");
            }
            // With config left empty, control falls past the return below and into the conversion.
            legacyAtCurrent = true;
        }
        if (config) {
            if (store_.holdsSecretsInClear(*configMap, *config)) {
                // Still a legacy plain form: saving stores it protected.
                if (!store_.saveConfig(*config)) {
                    throw MigrationError("Failed to obfuscate the legacy WebDAV password");
                }
            }
            co_return *config;
        }
    }

    MigrationData data;
    bool removeLegacyOptions = false;
    LegacyIdTable usedIds;
    bool converted = false;
    // A negative version takes the else branch: the document passes on unconverted and the
    // separately stored options stay untouched.
    if (version >= 0 || legacyAtCurrent) {
        const std::optional<Json> legacyOptions = store_.getTandrelConfigMap();
        if (configMap && isLegacySettings(*configMap)) {
            Json copy = *configMap;
            if (legacyOptions) {
                // Here the separately stored options replace any the document holds.
                copy["patchTandrelConfig"] = *legacyOptions;
                removeLegacyOptions = true;
            }
            auto converting = legacyConversionTask(copy, home_, home_, store_.getIdTable());
            LegacyConversion conversion = co_await converting;
            data = std::move(conversion.data);
            usedIds = std::move(conversion.ids);
            converted = true;
        } else if (!legacyOptions) {
            data.configMap = configMap;
        } else {
            Json copy = configMap.value_or(Json::object());
            // Here, unlike in the legacy case, the document's own entry wins. With no document,
            // the options alone form one.
            if (!copy.contains("patchTandrelConfig")) {
                copy["patchTandrelConfig"] = *legacyOptions;
            }
            data.configMap = std::move(copy);
            removeLegacyOptions = true;
        }
    } else {
        data.configMap = configMap;
    }

    const Json* settingsMap = data.configMap ? &*data.configMap : nullptr;
    // Built before the writes below, so a document that fails here leaves the id table, database
    // and preferences unchanged.
    Config config = Config::realFromJson(settingsMap);
    // Comes before the restore: if rows went in first and the run stopped, a retry would hand out
    // new ids and store the same records twice.
    if (converted) {
        // Kept until the migration has completed: a retry reuses these ids.
        store_.setIdTable(usedIds);
    }
    auto restoring = store_.restore(data);
    co_await restoring;
    // Replaces the stored document, the source a retry converts from, so the rows must already be
    // in.
    if (!store_.saveConfig(config)) {
        throw MigrationError("Failed to save migrated preferences");
    }
    // Cleared only once the saved config has taken the options in; earlier, a failed save would
    // lose them.
    if (removeLegacyOptions) {
        store_.clearTandrelConfig();
    }
    store_.setVersion();
    if (converted) {
        store_.clearIdTable();
    }
    co_return config;
}

Migration& Migration::instance() { return ServiceSlot<Migration>::require("Migration::instance()"); }

}  // namespace brisel
