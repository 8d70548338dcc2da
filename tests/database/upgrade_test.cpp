#include "app/database/database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisel::db;

namespace {

// A version-1 file as an older client left it: rules as one text each.
void makeVersion1(const std::filesystem::path& folder, const std::string& ruleRows) {
    SqliteConnection connection(folder / Database::kFileName, {});
    connection.exec(
        "CREATE TABLE profiles (id INTEGER NOT NULL, label TEXT NOT NULL, current_group_name TEXT NULL, url "
        "TEXT NOT "
        "NULL, last_update_date INTEGER NULL, overwrite_type TEXT NOT NULL, script_id INTEGER NULL, "
        "auto_update_duration_millis INTEGER NOT NULL, subscription_info TEXT NULL, auto_update INTEGER NOT "
        "NULL, "
        "selected_map TEXT NOT NULL, unfold_set TEXT NOT NULL, \"order\" INTEGER NULL, PRIMARY KEY (id));"
        "CREATE TABLE scripts (id INTEGER NOT NULL, label TEXT NOT NULL, last_update_time INTEGER NOT NULL, "
        "PRIMARY "
        "KEY (id));"
        "CREATE TABLE rules (id INTEGER NOT NULL, value TEXT NOT NULL, PRIMARY KEY (id));"
        "CREATE TABLE profile_rule_mapping (id TEXT NOT NULL, profile_id INTEGER NULL, rule_id INTEGER NOT "
        "NULL, "
        "scene TEXT NULL, \"order\" TEXT NULL, PRIMARY KEY (id));"
        "INSERT INTO profile_rule_mapping VALUES ('1', NULL, 1, NULL, 'x'), ('7_2_added', 7, 2, 'added', "
        "'y');" +
        ruleRows + "PRAGMA user_version = 1;");
}

std::string scalar(Database& database, const std::string& sql) {
    return database
        .read<std::string>([sql](SqliteConnection& c) {
            auto s = c.prepare(sql);
            return s.step() ? sqlValueText(s.value(0)) : std::string("<none>");
        })
        .result();
}

}  // namespace

TEST(DatabaseUpgradeTest, Version1RulesMoveToColumnsAndLinksGetFreshKeys) {
    QTemporaryDir dir;
    makeVersion1(dir.path().toStdString(),
                 "INSERT INTO rules VALUES (1, 'DOMAIN-SUFFIX,example.com,Proxy'), "
                 "(2, 'IP-CIDR,10.0.0.0/8,DIRECT,no-resolve');");
    Database database({dir.path().toStdString()});
    EXPECT_EQ(scalar(database, "PRAGMA user_version"), "2");
    EXPECT_EQ(scalar(database,
                     "SELECT rule_action || '|' || content || '|' || rule_target || '|' || no_resolve "
                     "FROM rules WHERE id = 2"),
              "IP_CIDR|10.0.0.0/8|DIRECT|1");
    EXPECT_EQ(scalar(database, "SELECT rule_action FROM rules WHERE id = 1"), "DOMAIN_SUFFIX");
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM pragma_table_info('rules') WHERE name = 'value'"), "0");
    EXPECT_EQ(scalar(database,
                     "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_rule_target', "
                     "'proxy_groups', 'icon_records')"),
              "3");
    EXPECT_EQ(scalar(database,
                     "SELECT group_concat(\"order\", ' ') FROM (SELECT \"order\" FROM "
                     "profile_rule_mapping ORDER BY id)"),
              "a0 a1");
}

TEST(DatabaseUpgradeTest, AFailedUpgradeLeavesTheVersion1FileAsItWas) {
    QTemporaryDir dir;
    // The second rule cannot be parsed, so the upgrade fails half way.
    makeVersion1(dir.path().toStdString(),
                 "INSERT INTO rules VALUES (1, 'DOMAIN,a.com,DIRECT'), (2, 'broken');");
    {
        Database database({dir.path().toStdString()});
        EXPECT_THROW(scalar(database, "SELECT 1"), DatabaseError);
        // Every later statement of this run fails the same way.
        EXPECT_THROW(scalar(database, "SELECT 2"), DatabaseError);
    }
    SqliteConnection raw(std::filesystem::path(dir.path().toStdString()) / Database::kFileName, {});
    EXPECT_EQ(raw.userVersion(), 1);
    auto columns = raw.prepare("SELECT group_concat(name) FROM pragma_table_info('rules')");
    ASSERT_TRUE(columns.step());
    EXPECT_EQ(columns.text(0), "id,value");
    auto tables = raw.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = 'proxy_groups'");
    ASSERT_TRUE(tables.step());
    EXPECT_EQ(tables.int64(0), 0);
}

TEST(DatabaseUpgradeTest, LaterVersionsRunNoStepAndBecomeTheCurrentOne) {
    QTemporaryDir dir;
    {
        SqliteConnection connection(std::filesystem::path(dir.path().toStdString()) / Database::kFileName,
                                    {});
        connection.exec("CREATE TABLE rules (id INTEGER); PRAGMA user_version = 3;");
    }
    Database database({dir.path().toStdString()});
    EXPECT_EQ(scalar(database, "PRAGMA user_version"), "2");
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'profiles'"), "0");
}
