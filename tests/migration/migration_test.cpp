// The start-up migration: the decision table with an in-memory store, and
// the legacy conversion of a fixture home into a real database and files.

#include "app/migration/migration.h"

#include "app/common/crypto/settings_secrets.h"
#include "app/common/service_slot.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"
#include "app/prefs/preferences.h"
#include "tests/common/qt_print.h"
#include "tests/common/task_util.h"
#include "tests/migration/legacy_fixture.h"

#include <QCoro/QCoroFuture>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::runTask;

// Everything in memory; saving can be made to fail.
class MemoryStore : public MigrationStore {
  public:
    std::optional<Json> getConfigMap() override { return configMap; }
    int getVersion() override { return version; }
    std::optional<Json> getTandrelConfigMap() override { return tandrelConfig; }
    // `saves` counts attempts, failed ones included. `failSaves` counts down by one per refused
    // save, so a test that sets it to 1 sees one failure and can then retry on the same store. A
    // refused save leaves `configMap` as it was.
    bool saveConfig(const Config& config) override {
        ++saves;
        if (failSaves > 0) {
            --failSaves;
            return false;
        }
        // Kept as JSON, so a later run has to parse it again just as it would a stored document.
        configMap = config.toJson();
        return true;
    }
    // Records the data without applying it. Each run that gets this far adds one entry, which lets
    // a test compare what two runs handed over.
    QCoro::Task<> restore(MigrationData data) override {
        restored.push_back(std::move(data));
        co_return;
    }
    void clearTandrelConfig() override { tandrelConfig.reset(); }
    void setVersion() override { version = 1; }
    LegacyIdTable getIdTable() override { return ids; }
    void setIdTable(const LegacyIdTable& table) override { ids = table; }
    void clearIdTable() override { ids.clear(); }

    // No value stands for an installation with no stored settings, which is different from a
    // stored but empty map.
    std::optional<Json> configMap;
    // Starts at 0, so a test that leaves it alone goes through the conversion of legacy data.
    int version = 0;
    std::optional<Json> tandrelConfig;
    int saves = 0;
    int failSaves = 0;
    std::vector<MigrationData> restored;
    LegacyIdTable ids;
};

// Runs the task to its end and returns the text of the exception it threw, or an empty string if
// it succeeded. Comparing the result with a message therefore also fails when nothing was thrown.
// The Config itself is dropped.
std::string failureOf(QCoro::Task<Config> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

class MigrationTableTest : public ::testing::Test {
  protected:
    // Declaration order matters: `migration` is built from `store` and the path of `home`, so both
    // have to come before it.
    QTemporaryDir home;
    MemoryStore store;
    Migration migration{store, home.path()};
};

TEST_F(MigrationTableTest, ANewerVersionStopsTheStart) {
    store.version = 2;
    EXPECT_EQ(failureOf(migration.run()), "Local data version 2 is newer than 1.");
}

// At the current version the settings are read without a save: a missing map gives the defaults,
// and a stored one comes back with its own values. A map whose core options are not an object is
// refused instead of being replaced by defaults.
TEST_F(MigrationTableTest, CurrentVersionReadsTheStoredSettings) {
    store.version = 1;
    EXPECT_EQ(runTask(migration.run()), Config());
    EXPECT_EQ(store.saves, 0);

    Config stored;
    stored.patchTandrelConfig.mixedPort = 7000;
    store.configMap = stored.toJson();
    EXPECT_EQ(runTask(migration.run()).patchTandrelConfig.mixedPort, 7000);
    EXPECT_EQ(store.saves, 0);
    EXPECT_TRUE(store.restored.empty());

    store.configMap = Json::parse(R"({"patchTandrelConfig": "not a map"})");
    EXPECT_EQ(failureOf(migration.run()), "Local data is damaged. A reset is required to fix this issue.");
}

// The caller gets the password in readable form while the document is saved once more. That save
// is part of the start, so when it fails the run fails too.
TEST_F(MigrationTableTest, APlainStoredPasswordIsSavedAgainProtected) {
    store.version = 1;
    Json map = Config().toJson();
    map["davProps"] =
        Json::parse(R"({"uri": "https://d/", "user": "u", "password": "plain", "fileName": "b.zip"})");
    store.configMap = map;
    const Config config = runTask(migration.run());
    ASSERT_TRUE(config.davProps.has_value());
    EXPECT_EQ(config.davProps->password, "plain");
    EXPECT_EQ(store.saves, 1);

    // The first run's save replaced `configMap`, so the plain document is put back before the
    // failing case.
    store.configMap = map;
    store.failSaves = 1;
    EXPECT_EQ(failureOf(migration.run()), "Failed to obfuscate the legacy WebDAV password");
}

// Each successful run sets the version to 1, so every further case first sets it back to 0;
// otherwise the run would take the current-version path and never look at the legacy options.
TEST_F(MigrationTableTest, VersionZeroMergesTheLegacyCoreOptions) {
    // No legacy options: the stored map as it is, nothing removed.
    Config stored;
    stored.patchTandrelConfig.mixedPort = 7001;
    store.configMap = stored.toJson();
    EXPECT_EQ(runTask(migration.run()).patchTandrelConfig.mixedPort, 7001);
    EXPECT_EQ(store.version, 1);

    // Legacy options fill a map that has no core options.
    store.version = 0;
    Json withoutOptions = stored.toJson();
    withoutOptions.erase("patchTandrelConfig");
    store.configMap = withoutOptions;
    store.tandrelConfig = test::legacyCoreOptions();
    // 7891 is the fixture's `mixed-port`; the stored 7001 went away with the erased key.
    EXPECT_EQ(runTask(migration.run()).patchTandrelConfig.mixedPort, 7891);
    EXPECT_EQ(store.tandrelConfig, std::nullopt);

    // A map with core options keeps them; the legacy key still goes.
    store.version = 0;
    store.configMap = stored.toJson();
    store.tandrelConfig = test::legacyCoreOptions();
    EXPECT_EQ(runTask(migration.run()).patchTandrelConfig.mixedPort, 7001);
    EXPECT_EQ(store.tandrelConfig, std::nullopt);

    // No stored map at all.
    store.version = 0;
    store.configMap.reset();
    store.tandrelConfig = test::legacyCoreOptions();
    EXPECT_EQ(runTask(migration.run()).patchTandrelConfig.mixedPort, 7891);
}

// The merge belongs to version 0 alone. With -1 and no stored map the result is the plain
// defaults, yet the version still moves up to 1.
TEST_F(MigrationTableTest, ANegativeVersionLeavesTheLegacyOptionsAlone) {
    store.version = -1;
    store.tandrelConfig = test::legacyCoreOptions();
    EXPECT_EQ(runTask(migration.run()), Config());
    EXPECT_EQ(store.tandrelConfig, test::legacyCoreOptions());
    EXPECT_EQ(store.version, 1);
}

// The rows are handed to the store before the settings are saved, so a failed save comes after a
// restore. The version and the legacy key must then stay, or the next start would skip the
// conversion.
TEST_F(MigrationTableTest, AFailedSaveLeavesVersionAndLegacyKey) {
    store.configMap = test::legacySettings();
    store.tandrelConfig = test::legacyCoreOptions();
    test::writeLegacyProfileFiles(home.path());
    store.failSaves = 1;
    EXPECT_EQ(failureOf(migration.run()), "Failed to save migrated preferences");
    EXPECT_EQ(store.version, 0);
    EXPECT_EQ(store.tandrelConfig, test::legacyCoreOptions());
    // A copy, because the successful retry below clears the store's table. The fixture's script
    // without content and its profile without an id get no entry, nor does the unknown rule id in
    // the disabled list.
    const LegacyIdTable kept = store.ids;
    EXPECT_EQ(kept.size(), 6u);  // one script, three rules (one added), two profiles

    // The retry reuses every id.
    const Config config = runTask(migration.run());
    // One entry from the failed run and one from the retry. They can only be equal if the second
    // run took its ids from the saved table.
    ASSERT_EQ(store.restored.size(), 2u);
    EXPECT_EQ(store.restored[0].profiles, store.restored[1].profiles);
    EXPECT_EQ(store.restored[0].rules, store.restored[1].rules);
    EXPECT_EQ(config.currentProfileId, kept.at("p_two"));
    EXPECT_TRUE(store.ids.empty());
    EXPECT_EQ(store.version, 1);
}

// The fixture home through the real preferences store and database.
class LegacyHomeTest : public ::testing::Test {
  protected:
    // The members are built before this runs, so `preferences` already exists when `seed` writes
    // to the same file. The tests rely on it seeing that content.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        test::writeLegacyProfileFiles(home.path());
        Preferences seed(home.filePath(QStringLiteral("preferences.json")));
        seed.saveConfigMap(test::legacySettings());
        seed.set("tandrel_config", test::legacyCoreOptions().dump());
    }

    // Declared first and so destroyed last: the folder is removed after the database and the
    // preferences inside it are gone.
    QTemporaryDir home;
    Preferences preferences{home.filePath(QStringLiteral("preferences.json"))};
    db::Database database{db::Database::Options{home.path().toStdString()}};
    AppMigrationStore appStore{preferences, database};
};

TEST_F(LegacyHomeTest, ConvertsIntoRowsAndFilesUnderNewIds) {
    Migration migration(appStore, home.path());
    const Config config = runTask(migration.run());
    EXPECT_EQ(preferences.getVersion(), 1);
    EXPECT_EQ(preferences.getTandrelConfigMap(), std::nullopt);
    EXPECT_EQ(preferences.get(Migration::kIdTableKey), std::nullopt);
    EXPECT_EQ(config.patchTandrelConfig.mixedPort, 7891);
    EXPECT_EQ(config.appSettingProps.restoreStrategy, RestoreStrategy::override);
    ASSERT_TRUE(config.davProps.has_value());
    EXPECT_EQ(config.davProps->fileName, "b.zip");

    // The lambda captures by reference and is a coroutine, so its closure must outlive the task.
    // Calling it inside the `runTask` expression ensures that, since the temporary lives until the
    // full expression ends.
    const auto profiles = runTask([&]() -> QCoro::Task<std::vector<Profile>> {
        auto reading = database.profilesDao().query().get();
        co_return co_await reading;
    }());
    ASSERT_EQ(profiles.size(), 2u);
    // The new ids are not known in advance, so rows are found by the labels that the conversion
    // keeps.
    const auto byLabel = [&](const std::string& label) {
        return *std::find_if(profiles.begin(), profiles.end(),
                             [&](const Profile& p) { return p.label == label; });
    };
    const Profile one = byLabel("One");
    const Profile two = byLabel("Two");
    EXPECT_EQ(config.currentProfileId, two.id);
    EXPECT_EQ(two.overwriteType, OverwriteType::script);
    EXPECT_EQ(one.overwriteType, OverwriteType::standard);

    const auto scripts = runTask([&]() -> QCoro::Task<std::vector<Script>> {
        auto reading = database.scriptsDao().query().get();
        co_return co_await reading;
    }());
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].label, "Tweak");
    // The legacy `s-1` reference has to follow the script to its new numeric id, which also names
    // the script's file.
    EXPECT_EQ(two.scriptId, std::optional<std::int64_t>(scripts[0].id));

    QFile script(home.filePath(QStringLiteral("scripts/%1.js").arg(scripts[0].id)));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_EQ(script.readAll(), "const main = (c) => c;");
    QFile fileOne(home.filePath(QStringLiteral("profiles/%1.yaml").arg(one.id)));
    ASSERT_TRUE(fileOne.open(QIODevice::ReadOnly));
    EXPECT_EQ(fileOne.readAll(), "proxies: [] # one\n");
    // Legacy files stay where they were.
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("profiles/p-one.yaml"))));

    const auto globalRules = runTask([&]() -> QCoro::Task<std::vector<Rule>> {
        auto reading = database.rulesDao().query().get();
        co_return co_await reading;
    }());
    // `r-global` and `r-second`; the rule added by profile One is not among them and is queried by
    // profile below.
    ASSERT_EQ(globalRules.size(), 2u);
    const auto added = runTask([&]() -> QCoro::Task<std::vector<Rule>> {
        auto reading = database.rulesDao().queryProfileAddedRules(one.id).get();
        co_return co_await reading;
    }());
    ASSERT_EQ(added.size(), 1u);
    const auto disabled = runTask([&]() -> QCoro::Task<std::vector<Rule>> {
        auto reading = database.rulesDao().queryProfileDisabledRules(one.id).get();
        co_return co_await reading;
    }());
    // The profile disables `r-global` and `r-unknown`. The second matches no rule and leaves no
    // row.
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(disabled[0].id, std::find_if(globalRules.begin(), globalRules.end(), [](const Rule& r) {
                                  return r.toString().find("example.com") != std::string::npos;
                              })->id);
}

// The real store, except that the first save reports failure without touching the preferences. The
// rows written before it stay in the database, which is the state a retry has to cope with.
struct SaveFailsOnce : AppMigrationStore {
    using AppMigrationStore::AppMigrationStore;
    bool saveConfig(const Config& config) override {
        if (!failed) {
            failed = true;
            return false;
        }
        return AppMigrationStore::saveConfig(config);
    }
    bool failed = false;
};

TEST_F(LegacyHomeTest, ARetryAfterAFailedSaveLeavesNoDuplicateRow) {
    SaveFailsOnce failing(preferences, database);
    Migration migration(failing, home.path());
    EXPECT_EQ(failureOf(migration.run()), "Failed to save migrated preferences");
    EXPECT_EQ(preferences.getVersion(), 0);
    // The id table is kept in the preferences, so the retry writes the same ids again instead of
    // adding new rows.
    EXPECT_TRUE(preferences.get(Migration::kIdTableKey).has_value());
    runTask(migration.run());
    // Blocks until the read has finished. The SQL text is captured by value, so the callback holds
    // its own copy.
    auto count = [&](const char* table) {
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
        return database
            .read<std::int64_t>([sql](db::SqliteConnection& c) {
                auto statement = c.prepare(sql);
                statement.step();
                return statement.int64(0);
            })
            .result();
    };
    EXPECT_EQ(count("profiles"), 2);
    EXPECT_EQ(count("scripts"), 1);
    EXPECT_EQ(count("rules"), 3);
    // Two global rules, one added and one disabled: 2 + 1 + 1 = 4. The disabled rule has a mapping
    // of its own beside its global one, while `rules` holds it once.
    EXPECT_EQ(count("profile_rule_mapping"), 4);
}

// The settings' secrets as start-up meets them: an older plain document is
// read as it is and written again sealed; a sealed one is opened and left as
// it is.
TEST_F(LegacyHomeTest, SecretsAreOpenedAtStartAndWrittenSealedOnce) {
    // Must be installed before the migration runs and is held by name so that it stays in place
    // for both runs.
    const Installed<DataProtection> protection((home.path() + "/keys/user.key").toStdString());
    Config plain;
    plain.davProps = DAVProps("https://dav.example/", "me", "dav password");
    plain.patchTandrelConfig.externalController = ExternalControllerStatus::open;
    plain.patchTandrelConfig.secret = "00112233445566778899aabbccddeeff";
    ASSERT_TRUE(preferences.saveConfigMap(plain.toJson()));
    // Marks the document as current, so the run reads it directly instead of converting legacy
    // data.
    preferences.setVersion(Migration::kCurrentVersion);

    Migration migration(appStore, home.path());
    EXPECT_EQ(runTask(migration.run()), plain);
    const Json sealed = preferences.getConfigMap().value();
    for (const std::string& value : {sealed["davProps"]["password"].get<std::string>(),
                                     sealed["patchTandrelConfig"]["secret"].get<std::string>()}) {
        // `rfind` with position 0 tests for a prefix: it returns 0 if the value starts with the
        // marker.
        EXPECT_EQ(value.rfind(std::string(dav_password::kSealedMarker), 0), 0u) << value;
    }

    EXPECT_EQ(runTask(migration.run()), plain);
    // The whole stored document is compared, so any change the second run made to the sealed text
    // would show up here.
    EXPECT_EQ(preferences.getConfigMap().value(), sealed);
}

// The ids are checked before anything is written: the script ahead of the bad profile is valid,
// yet not even its folder appears.
TEST_F(LegacyHomeTest, AnIdWithPathStepsIsRefusedAndNothingIsWritten) {
    Json settings = test::legacySettings();
    settings["profiles"][1]["id"] = "../../outside";
    preferences.saveConfigMap(settings);
    const QStringList before =
        QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    Migration migration(appStore, home.path());
    const std::string failure = failureOf(migration.run());
    // Counted from zero, so 1 is the second profile, the one changed above.
    EXPECT_NE(failure.find("legacy profile 1"), std::string::npos) << failure;
    EXPECT_NE(failure.find("not a plain id"), std::string::npos) << failure;
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("scripts"))));
    // The two legacy files from SetUp; a converted copy would raise the count.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("profiles"))).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(preferences.getVersion(), 0);
}

}  // namespace
}  // namespace brisel
