/*
 * Checks the database layer on real SQLite files in temporary folders: permissions, the exact
 * schema of a new file, refusal of incomplete rows, and which watchers run again after a write.
 * Work is handed to the database as functions that receive the connection, and the outcome comes
 * back through a future, so a test waits on that future or on the event loop before it looks at
 * anything. The schema test and the widening test depend on each other: the ON DELETE CASCADE
 * clauses in the expected text decide which extra tables a delete must report.
 */
#include "app/database/dao_support.h"
#include "app/database/database.h"
#include "tests/support/test_util.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brisel::db;

namespace {

// Ordering by rowid lists the entries as they were created, so a comparison also checks the order
// of creation. Indexes that SQLite makes by itself have a NULL sql column, which shows up here as
// nothing after the colon.
std::vector<std::string> schemaRows(SqliteConnection& connection) {
    std::vector<std::string> rows;
    auto statement = connection.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY rowid");
    while (statement.step()) {
        rows.push_back(statement.text(0) + " " + statement.text(1) + ": " + statement.text(2));
    }
    return rows;
}

}  // namespace

// Another user must not read the subscription addresses, whatever umask the
// client was started with.
TEST(DatabaseSchemaTest, ANewDatabaseAndItsFolderAreTheUsersAloneWhateverTheUmask) {
    QTemporaryDir dir;
    // Neither "data" nor "home" exists yet, so the database has to create two levels of folder and
    // both modes are its own doing.
    const std::string home = dir.path().toStdString() + "/data/home";
    // A umask of 0 removes no permission bits, so the modes seen later are exactly those the code
    // asked for. Under 077 a file requested as 0666 would also end up as 0600 and the test would
    // prove nothing. The umask belongs to the whole process, so the old value is kept and put
    // back.
    const mode_t previous = ::umask(0);
    {
        Database database({home});
        database
            .read<int>([](SqliteConnection& c) {
                // Creating a table makes SQLite write to the file, and the wait below holds the
                // umask at 0 until that has happened.
                c.exec("CREATE TABLE probe (x INTEGER)");
                return 0;
            })
            .waitForFinished();
    }
    ::umask(previous);
    auto modeOf = [](const std::string& path) {
        // Zeroed, so that a failed stat yields mode 0, which matches none of the expected modes.
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // st_mode also carries the file type. A regular file with mode 0100600 becomes 0600 after
        // the mask.
        return info.st_mode & 0777;
    };
    EXPECT_EQ(modeOf(home + "/database.sqlite"), 0600u);
    EXPECT_EQ(modeOf(home), 0700u);
    // The parent folder is checked as well, because creating a path in one go can leave the upper
    // levels with default permissions, 0777 under this umask.
    EXPECT_EQ(modeOf(dir.path().toStdString() + "/data"), 0700u);
}

TEST(DatabaseSchemaTest, NewFileHoldsTheExactSchemaAndVersion) {
    QTemporaryDir dir;
    Database database({dir.path().toStdString() + "/home"});
    const auto rows = database.read<std::vector<std::string>>(schemaRows).result();
    // SQLite keeps the text of a CREATE statement, so even a change of quoting or spacing in the
    // schema fails here. The two autoindex rows come from the TEXT primary keys; a single INTEGER
    // primary key is the rowid itself and needs no index.
    const std::vector<std::string> expected = {
        "table profiles: CREATE TABLE \"profiles\" (\"id\" INTEGER NOT NULL, \"label\" TEXT NOT NULL, "
        "\"current_group_name\" TEXT NULL, \"url\" TEXT NOT NULL, \"last_update_date\" INTEGER NULL, "
        "\"overwrite_type\" TEXT NOT NULL, \"script_id\" INTEGER NULL, \"auto_update_duration_millis\" "
        "INTEGER NOT "
        "NULL, \"subscription_info\" TEXT NULL, \"auto_update\" INTEGER NOT NULL CHECK (\"auto_update\" IN "
        "(0, 1)), "
        "\"selected_map\" TEXT NOT NULL, \"unfold_set\" TEXT NOT NULL, \"order\" INTEGER NULL, PRIMARY KEY "
        "(\"id\"))",
        "table scripts: CREATE TABLE \"scripts\" (\"id\" INTEGER NOT NULL, \"label\" TEXT NOT NULL, "
        "\"last_update_time\" INTEGER NOT NULL, PRIMARY KEY (\"id\"))",
        "table rules: CREATE TABLE \"rules\" (\"id\" INTEGER NOT NULL, \"rule_action\" TEXT NOT NULL, "
        "\"content\" "
        "TEXT NULL, \"rule_target\" TEXT NULL, \"rule_provider\" TEXT NULL, \"sub_rule\" TEXT NULL, "
        "\"no_resolve\" "
        "INTEGER NOT NULL DEFAULT 0 CHECK (\"no_resolve\" IN (0, 1)), \"src\" INTEGER NOT NULL DEFAULT 0 "
        "CHECK "
        "(\"src\" IN (0, 1)), PRIMARY KEY (\"id\"))",
        "table profile_rule_mapping: CREATE TABLE \"profile_rule_mapping\" (\"id\" TEXT NOT NULL, "
        "\"profile_id\" "
        "INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE, \"rule_id\" INTEGER NOT NULL REFERENCES "
        "rules (id) "
        "ON DELETE CASCADE, \"scene\" TEXT NULL, \"order\" TEXT NULL, PRIMARY KEY (\"id\"))",
        "index sqlite_autoindex_profile_rule_mapping_1: ",
        "table proxy_groups: CREATE TABLE \"proxy_groups\" (\"id\" INTEGER NOT NULL, \"profile_id\" INTEGER "
        "NULL "
        "REFERENCES profiles (id) ON DELETE CASCADE, \"name\" TEXT NOT NULL, \"type\" TEXT NOT NULL, "
        "\"proxies\" TEXT "
        "NULL, \"use\" TEXT NULL, \"url\" TEXT NULL, \"interval\" INTEGER NULL, \"timeout\" INTEGER NULL, "
        "\"max_failed_times\" INTEGER NULL, \"lazy\" INTEGER NULL CHECK (\"lazy\" IN (0, 1)), "
        "\"disable_u_d_p\" "
        "INTEGER NULL CHECK (\"disable_u_d_p\" IN (0, 1)), \"filter\" TEXT NULL, \"exclude_filter\" TEXT "
        "NULL, "
        "\"exclude_type\" TEXT NULL, \"expected_status\" TEXT NULL, \"include_all\" INTEGER NULL CHECK "
        "(\"include_all\" IN (0, 1)), \"include_all_proxies\" INTEGER NULL CHECK (\"include_all_proxies\" IN "
        "(0, 1)), "
        "\"include_all_providers\" INTEGER NULL CHECK (\"include_all_providers\" IN (0, 1)), \"hidden\" "
        "INTEGER NULL "
        "CHECK (\"hidden\" IN (0, 1)), \"icon\" TEXT NULL, \"order\" TEXT NULL, PRIMARY KEY (\"id\"))",
        "table icon_records: CREATE TABLE \"icon_records\" (\"url\" TEXT NOT NULL, \"last_accessed\" INTEGER "
        "NOT "
        "NULL, PRIMARY KEY (\"url\"))",
        "index sqlite_autoindex_icon_records_1: ",
        "index idx_rule_target: CREATE INDEX idx_rule_target ON rules (rule_target)",
        "index idx_profile_scene_order: CREATE INDEX idx_profile_scene_order ON profile_rule_mapping "
        "(profile_id, "
        "scene, \"order\")",
        "index idx_profile_name_order: CREATE INDEX idx_profile_name_order ON proxy_groups (profile_id, "
        "name, "
        "\"order\")",
        "index last_accessed_url: CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(database.read<std::int64_t>([](SqliteConnection& c) { return c.userVersion(); }).result(), 2);
}

TEST(DatabaseSchemaTest, InsertWithoutRequiredColumnIsRefusedAndNothingWritten) {
    QTemporaryDir dir;
    Database database({dir.path().toStdString()});
    // The label and the update interval are among the required columns left out.
    ChangeSet change{&profilesTable(), {{"id", std::int64_t{1}}, {"url", std::string("")}}};
    try {
        // waitForFinished rethrows the exception stored in the future, which brings the refusal to
        // the catch block below.
        database.write<void>([&](SqliteConnection& c, TableUpdates& u) { upsert(c, u, change); })
            .waitForFinished();
        // FAIL returns from the test instead of throwing, so the catch block does not swallow it.
        FAIL() << "the write was accepted";
    } catch (const DatabaseError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("label: This value was required, but isn't present"), std::string::npos)
            << message;
        // A second missing column in the same message shows that the check goes on after the first
        // problem. Columns appear under their camel case names, here for
        // auto_update_duration_millis.
        EXPECT_NE(message.find("autoUpdateDurationMillis: This value was required"), std::string::npos)
            << message;
        EXPECT_NE(message.find("ProfilesCompanion(id: Value(1), label: Value.absent()"), std::string::npos)
            << message;
    }
    const auto count = database.read<std::int64_t>([](SqliteConnection& c) {
        auto s = c.prepare("SELECT COUNT(*) FROM profiles");
        // A prepared statement has no row until it is stepped, so this must come before reading
        // the count.
        s.step();
        return s.int64(0);
    });
    EXPECT_EQ(count.result(), 0);
}

// SQLite deletes cascaded rows without any statement naming their tables, so watchers of those
// tables would miss the change unless the update is widened. A profile delete reaches both the
// mapping and the groups, a rule delete just the mapping; inserts and updates of profiles stay as
// they are because nothing cascades from them.
TEST(DatabaseSchemaTest, DeletesWidenToTheReferencingTables) {
    struct Case {
        TableUpdate update;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"profiles", UpdateKind::remove}, {"profiles", "profile_rule_mapping", "proxy_groups"}},
        {{"rules", UpdateKind::remove}, {"rules", "profile_rule_mapping"}},
        {{"profiles", UpdateKind::insert}, {"profiles"}},
        {{"profiles", UpdateKind::update}, {"profiles"}},
        {{"proxy_groups", UpdateKind::remove}, {"proxy_groups"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableNames(widenUpdates({c.update})), c.expected) << c.update.table;
    }
}

TEST(DatabaseSchemaTest, WatchersRunAgainOnlyForTheirTables) {
    QTemporaryDir dir;
    Database database({dir.path().toStdString()});
    auto countOf = [](const char* table) {
        return [table](SqliteConnection& c) {
            // SQLite cannot bind a table name as a parameter, so it is joined into the text. The
            // captured pointer stays valid because the callers pass string literals.
            auto s = c.prepare(std::string("SELECT COUNT(*) FROM ") + table);
            s.step();
            return s.int64(0);
        };
    };
    // Declared before the watch handles, and therefore destroyed after them, since the callbacks
    // hold references to these vectors.
    std::vector<std::int64_t> groups;
    std::vector<std::int64_t> scripts;
    Selectable<std::int64_t> groupCount(&database, {"proxy_groups"}, countOf("proxy_groups"));
    Selectable<std::int64_t> scriptCount(&database, {"scripts"}, countOf("scripts"));
    auto groupWatch = groupCount.watch([&](std::int64_t n) { groups.push_back(n); });
    auto scriptWatch = scriptCount.watch([&](std::int64_t n) { scripts.push_back(n); });
    // Both initial results must be in before the delete; otherwise a late first result could be
    // mistaken for a second run.
    ASSERT_TRUE(brisel::test::waitFor([&] { return groups.size() == 1 && scripts.size() == 1; }));

    // A profile delete reaches the group watcher, not the script watcher.
    database
        .write<void>(
            [](SqliteConnection& c, TableUpdates& u) { removeWhere(c, u, profilesTable(), "id = 1"); })
        .waitForFinished();
    // The profiles table is empty, so the delete matches no row and the count stays 0. The second
    // entry therefore comes from the announced table, not from a changed value.
    ASSERT_TRUE(brisel::test::waitFor([&] { return groups.size() == 2; }));
    // One more pass of the event loop gives an unwanted script result the chance to arrive before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(scripts.size(), 1u);
}
