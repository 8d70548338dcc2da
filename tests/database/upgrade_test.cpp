/*
 * Opens database files of other schema versions and checks what the upgrade makes of them: rules
 * split into columns, links given new keys, and a file left as it was after a failure or when
 * opened as a backup. A test first writes the old file through a plain connection and lets that
 * connection close, then opens the file with the database class and looks at it with single-value
 * queries. Opening faults do not come out of the constructor; they surface at the first query,
 * which is why the failing cases expect the exception there.
 */
#include "app/common/common_print.h"
#include "app/database/database.h"
#include "tests/support/test_util.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace brisel;
using namespace brisel::db;

namespace {

// A version-1 file as an older client left it: rules as one text each.
void makeVersion1(const std::filesystem::path& folder, const std::string& ruleRows) {
    // The connection is local, so the file is complete and closed before a test opens it again.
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
    // This first query already sees the finished upgrade, with the version raised from 1 to 2.
    EXPECT_EQ(scalar(database, "PRAGMA user_version"), "2");
    EXPECT_EQ(scalar(database,
                     "SELECT rule_action || '|' || content || '|' || rule_target || '|' || no_resolve "
                     "FROM rules WHERE id = 2"),
              "IP_CIDR|10.0.0.0/8|DIRECT|1");
    EXPECT_EQ(scalar(database, "SELECT rule_action FROM rules WHERE id = 1"), "DOMAIN_SUFFIX");
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM pragma_table_info('rules') WHERE name = 'value'"), "0");
    // The version-1 file has none of these three, so the upgrade must have made them.
    EXPECT_EQ(scalar(database,
                     "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_rule_target', "
                     "'proxy_groups', 'icon_records')"),
              "3");
    // The inner query sorts by id because group_concat takes rows in the order it receives them.
    // The old keys x and y have given way to a0 for link '1' and a1 for '7_2_added'.
    EXPECT_EQ(scalar(database,
                     "SELECT group_concat(\"order\", ' ') FROM (SELECT \"order\" FROM "
                     "profile_rule_mapping ORDER BY id)"),
              "a0 a1");
}

// The fresh keys put the global links first, then the added ones, then the
// custom ones, each group newest (highest old key) first.
TEST(DatabaseUpgradeTest, LinksAreKeyedGlobalThenAddedThenCustomEachNewestFirst) {
    QTemporaryDir dir;
    // With the two links that makeVersion1 adds there are five. Among the global ones z is above
    // x, so 3 comes before 1; among the added ones y is above a5, so 7_2_added comes before
    // 7_5_added; the custom one is last whatever its key. Every link has its rule here, because a
    // link to a skipped rule would be dropped.
    makeVersion1(dir.path().toStdString(),
                 "INSERT INTO profile_rule_mapping VALUES ('3', NULL, 3, NULL, 'z'), "
                 "('7_4_custom', 7, 4, 'custom', 'a0'), ('7_5_added', 7, 5, 'added', 'a5');"
                 "INSERT INTO rules VALUES (1, 'DOMAIN,a.com,DIRECT'), (2, 'DOMAIN,b.com,DIRECT'), "
                 "(3, 'DOMAIN,c.com,DIRECT'), (4, 'DOMAIN,d.com,DIRECT'), (5, 'DOMAIN,e.com,DIRECT');");
    Database database({dir.path().toStdString()});
    EXPECT_EQ(
        scalar(database,
               "SELECT group_concat(id, ' ') FROM (SELECT id FROM profile_rule_mapping ORDER BY \"order\")"),
        "3 1 7_2_added 7_5_added 7_4_custom");
}

// A rule the grammar cannot read is left out with a log line naming it; the
// other rules move over and the upgrade completes.
TEST(DatabaseUpgradeTest, AnUnreadableRuleIsSkippedAndTheUpgradeCompletes) {
    QTemporaryDir dir;
    makeVersion1(dir.path().toStdString(),
                 "INSERT INTO rules VALUES (1, 'DOMAIN,a.com,DIRECT'), (2, 'broken');");
    std::vector<std::string> warnings;
    // Attached before the database is opened, so that a warning written during the upgrade is
    // caught.
    commonPrint().attach([&](LogLevel level, const QString& line) {
        if (level == LogLevel::warning) {
            warnings.push_back(line.toStdString());
        }
    });
    Database database({dir.path().toStdString()});
    EXPECT_EQ(scalar(database, "PRAGMA user_version"), "2");
    EXPECT_EQ(scalar(database, "SELECT group_concat(id || ':' || rule_action || ':' || content) FROM rules"),
              "1:DOMAIN:a.com");
    // The skipped rule's link goes with it.
    EXPECT_EQ(scalar(database, "SELECT group_concat(id) FROM profile_rule_mapping"), "1");
    // The log line may arrive later than the query results, so the test waits for it.
    ASSERT_TRUE(brisel::test::waitFor([&] { return !warnings.empty(); }));
    // The handler refers to the local vector and has to be detached before that vector goes out of
    // scope.
    commonPrint().attach({});
    EXPECT_EQ(warnings,
              std::vector<std::string>{"[APP] Upgrade: skipped stored rule 2 \"broken\", which cannot "
                                       "be read: Invalid rule: broken"});
}

TEST(DatabaseUpgradeTest, AFailedUpgradeLeavesTheVersion1FileAsItWas) {
    QTemporaryDir dir;
    // A rules table that has one of the new columns but not the others: the
    // upgrade fails half way, adding that column again.
    makeVersion1(dir.path().toStdString(), "ALTER TABLE rules ADD COLUMN content TEXT;");
    {
        Database database({dir.path().toStdString()});
        // The constructor above went through; the failed upgrade is reported by the first
        // statement.
        EXPECT_THROW(scalar(database, "SELECT 1"), DatabaseError);
        // Every later statement of this run fails the same way.
        EXPECT_THROW(scalar(database, "SELECT 2"), DatabaseError);
    }
    // A plain connection runs no upgrade, so it shows what is really on disk. The scope above has
    // closed the database before this point.
    SqliteConnection raw(std::filesystem::path(dir.path().toStdString()) / Database::kFileName, {});
    EXPECT_EQ(raw.userVersion(), 1);
    auto columns = raw.prepare("SELECT group_concat(name) FROM pragma_table_info('rules')");
    ASSERT_TRUE(columns.step());
    // The content column is the one this test added itself. The old value column is still there
    // and no other new column has stayed.
    EXPECT_EQ(columns.text(0), "id,value,content");
    auto tables = raw.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = 'proxy_groups'");
    ASSERT_TRUE(tables.step());
    // No table from the unfinished upgrade is left behind either.
    EXPECT_EQ(tables.int64(0), 0);
}

static std::string fileBytes(const std::filesystem::path& path) {
    // Binary mode and stream buffer iterators pass every byte through, without newline translation
    // or skipped whitespace.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A backup's file is opened on a private copy: the copy is upgraded and
// read, the backup's own file keeps every byte.
TEST(DatabaseUpgradeTest, OpeningABackupNeverRewritesItsFile) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    makeVersion1(folder, "INSERT INTO rules VALUES (1, 'DOMAIN-SUFFIX,example.com,Proxy');");
    const std::string before = fileBytes(folder / Database::kFileName);
    {
        // The second option, true, asks for the private copy.
        Database backup({folder, true});
        EXPECT_EQ(scalar(backup, "PRAGMA user_version"), "2");
        EXPECT_EQ(scalar(backup, "SELECT rule_action FROM rules WHERE id = 1"), "DOMAIN_SUFFIX");
    }
    // Compared after the database object is gone, so that anything written while closing would
    // show up too.
    EXPECT_EQ(fileBytes(folder / Database::kFileName), before);
    // One entry means that neither the copy nor a journal file of SQLite was left in the backup's
    // folder.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    // A backup without a database file fails, and makes none.
    QTemporaryDir empty;
    // Constructing this succeeds as well; the missing file is reported by the query. SQLite's
    // ordinary open would create the file, hence the check that none appeared.
    Database missing({empty.path().toStdString(), true});
    EXPECT_THROW(scalar(missing, "SELECT 1"), DatabaseError);
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(empty.path().toStdString()) / Database::kFileName));
}

// Version 0 means a new file; one that already holds tables says so.
TEST(DatabaseUpgradeTest, TablesWithoutAVersionAreNamedAsTheFault) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    {
        SqliteConnection connection(folder / Database::kFileName, {});
        // No version is set, and SQLite reports 0 for a file that never had one, the same as for
        // an empty new file. The table is the sole difference.
        connection.exec("CREATE TABLE notes (id INTEGER)");
    }
    Database database({folder});
    try {
        scalar(database, "SELECT 1");
        FAIL() << "opened a file with tables and no version";
    } catch (const DatabaseError& e) {
        // Compares characters; EXPECT_EQ on what() would compare pointers.
        EXPECT_STREQ(e.what(),
                     "the database file has no schema version but already holds the table \"notes\": it was "
                     "not made by this application, or it is damaged");
    }
}

// Version 3 lies above the current 2. The number is set down to 2 while the contents stay
// untouched.
TEST(DatabaseUpgradeTest, LaterVersionsRunNoStepAndBecomeTheCurrentOne) {
    QTemporaryDir dir;
    {
        SqliteConnection connection(std::filesystem::path(dir.path().toStdString()) / Database::kFileName,
                                    {});
        connection.exec("CREATE TABLE rules (id INTEGER); PRAGMA user_version = 3;");
    }
    Database database({dir.path().toStdString()});
    EXPECT_EQ(scalar(database, "PRAGMA user_version"), "2");
    // The file was made with a rules table alone, so a missing profiles table shows that the
    // schema was not created over it.
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'profiles'"), "0");
}
