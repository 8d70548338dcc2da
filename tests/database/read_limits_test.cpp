// Stored values that cannot be real (out-of-range dates, giant texts and
// order keys, a file that is no database) fail with a clear error and leave
// nothing behind.

#include "app/common/indexing.h"
#include "app/database/database.h"
#include "app/database/mappers.h"
#include "app/database/schema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace brisel;
using namespace brisel::db;

namespace {

class ReadLimitsTest : public ::testing::Test {
  protected:
    // The order of these three members matters: the folder comes from the directory and the
    // database from the folder, and destruction runs the other way round.
    QTemporaryDir dir;
    std::filesystem::path folder{dir.path().toStdString()};
    Database database{{folder}};

    void exec(const std::string& sql) {
        database.write<void>([sql](SqliteConnection& c, TableUpdates&) { c.exec(sql); }).waitForFinished();
    }

    // The failure of reading the first row of `table` with `reader`, or "" when it reads.
    template <class Reader>
    std::string readFailure(const TableInfo& table, Reader reader) {
        // The columns are selected in the order the table description gives, which is why the
        // reader can start at field 0.
        const std::string sql = "SELECT " + selectColumns(table) + " FROM \"" + table.name + "\"";
        try {
            database
                .read<int>([sql, reader](SqliteConnection& c) {
                    auto row = c.prepare(sql);
                    // An empty table also ends in "", the same as a good read, so a caller must
                    // put a row in first.
                    if (row.step()) {
                        reader(row, 0);
                    }
                    return 0;
                })
                .result();
        } catch (const DatabaseError& e) {
            return e.what();
        }
        return "";
    }

    std::string profileFailure() {
        return readFailure(profilesTable(), [](const Statement& row, int f) { readProfile(row, f); });
    }

    // Leaves exactly one profile row, the one readFailure looks at. The date and the milliseconds
    // are pasted in unquoted as SQL literals, which lets a case pass NULL or the extreme integers;
    // the label is put in quotes.
    void putProfile(const std::string& label, const std::string& date, const std::string& millis) {
        exec(
            "DELETE FROM profiles; INSERT INTO profiles (id, label, url, last_update_date, overwrite_type, "
            "auto_update_duration_millis, auto_update, selected_map, unfold_set) VALUES (1, '" +
            label + "', '', " + date + ", 'standard', " + millis + ", 1, '{}', '[]')");
    }
};

TEST_F(ReadLimitsTest, DatesAndDurationsOutOfRangeFailTheRead) {
    struct Case {
        std::string date;
        std::string millis;
        std::string failure;
    };
    // Each limit is tried on both sides. A duration of 9223372036854775 milliseconds times 1000
    // still fits 64 bits as microseconds, but 9223372036854776 does not. Dates are held tighter:
    // 9223372036854 seconds would fit as microseconds and is refused all the same, since the last
    // accepted second is 253402300799.
    const std::vector<Case> cases = {
        {"1700000000", "86400000", ""},
        {"NULL", "-86400000", ""},
        {"253402300799", "9223372036854775", ""},
        {"-62135596800", "-9223372036854775", ""},
        {"9223372036854", "1", "stored last_update_date is out of range: 9223372036854 seconds since 1970"},
        {"253402300800", "1", "stored last_update_date is out of range: 253402300800 seconds since 1970"},
        {"-9223372036854775808", "1",
         "stored last_update_date is out of range: -9223372036854775808 seconds since 1970"},
        {"1", "9223372036854776",
         "stored auto_update_duration_millis is out of range: 9223372036854776 milliseconds"},
        {"1", "-9223372036854775808",
         "stored auto_update_duration_millis is out of range: -9223372036854775808 milliseconds"},
    };
    for (const auto& c : cases) {
        // Names the date and duration of the failing case, as all cases share the same expectation
        // line.
        SCOPED_TRACE(c.date + " " + c.millis);
        putProfile("p", c.date, c.millis);
        EXPECT_EQ(profileFailure(), c.failure);
    }
    exec("INSERT INTO scripts VALUES (1, 's', 9223372036854775807)");
    EXPECT_EQ(readFailure(scriptsTable(), [](const Statement& row, int f) { readScript(row, f); }),
              "stored last_update_time is out of range: 9223372036854775807 seconds since 1970");
    // Calls the conversion directly: it throws std::out_of_range, while a read through the
    // database reports a DatabaseError.
    EXPECT_THROW(fromStoredSeconds(LLONG_MAX / 1000), std::out_of_range);
}

TEST_F(ReadLimitsTest, OverlongTextsAndOrderKeysFailTheRead) {
    // The limit itself is allowed: 64 * 1024 is 65536 bytes and reads, 70 * 1024 is 71680 and
    // fails.
    putProfile(std::string(64 * 1024, 'x'), "NULL", "1");
    EXPECT_EQ(profileFailure(), "");
    putProfile(std::string(70 * 1024, 'x'), "NULL", "1");
    EXPECT_EQ(profileFailure(), "stored label is too long: 71680 bytes, at most 65536");

    const auto groupFailure = [&] {
        return readFailure(proxyGroupsTable(), [](const Statement& row, int f) { readProxyGroup(row, f); });
    };
    exec("INSERT INTO proxy_groups (id, name, type, \"order\") VALUES (1, 'G', 'select', '" +
         std::string(kMaxOrderKeyLength, 'a') + "')");
    EXPECT_EQ(groupFailure(), "");
    exec("UPDATE proxy_groups SET \"order\" = '" + std::string(100000, 'a') + "'");
    EXPECT_EQ(groupFailure(), "stored order is too long: 100000 bytes, at most 4096");
    // The order key is set back to a short one in the same statement; otherwise the overlong key
    // from the step before could still be what fails the read, and not the url.
    exec("UPDATE proxy_groups SET \"order\" = 'a0', url = '" + std::string(2 * 1024 * 1024, 'u') + "'");
    EXPECT_EQ(groupFailure(), "stored url is too long: 2097152 bytes, at most 1048576");
}

// A backup's file is read defensively: a value larger than any real one is
// refused by SQLite before it is loaded.
TEST(DefensiveDatabase, RefusesGiantValuesBeforeLoadingThem) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    {
        // Lives in its own block so that this database is closed before the same folder is opened
        // again below.
        Database made({folder});
        made.write<void>([](SqliteConnection& c, TableUpdates&) {
                c.exec(
                    "INSERT INTO profiles (id, label, url, overwrite_type, auto_update_duration_millis, "
                    "auto_update, selected_map, unfold_set) VALUES (1, zeroblob(" +
                    std::to_string(SqliteConnection::kDefensiveValueLimit + 1) +
                    "), '', 'standard', 1, 1, '{}', '[]')");
            })
            .waitForFinished();
    }
    // The second setting opens the folder in the defensive mode that the limit belongs to; the
    // writing database above went without it and could store the value.
    Database backup({folder, true});
    try {
        backup
            .read<int>([](SqliteConnection& c) {
                auto row = c.prepare("SELECT label FROM profiles");
                row.step();
                return 0;
            })
            .result();
        // Reached only when the read raised nothing, which would mean the value was let through.
        FAIL() << "read a value above the limit";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("a stored value is larger than this database accepts"),
                  std::string::npos)
            << e.what();
    }
}

// Counts the entries of Linux's per-process descriptor directory. The directory being listed is
// open meanwhile and counts as well, but it does so in each call and cancels out when two counts
// are compared.
int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A file that is no database fails at its first statement; every failed
// open closes its connection and its file.
TEST(DatabaseOpen, AFailedOpenLeavesNoConnectionOrDescriptorBehind) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    {
        std::ofstream out(folder / Database::kFileName, std::ios::binary);
        // Fills the file with bytes that lack SQLite's header, so it exists and has a plausible
        // size but cannot be taken for a database.
        out << std::string(8192, 'x');
    }
    // Warm up whatever the first open sets up once (worker threads, SQLite).
    EXPECT_THROW(SqliteConnection(folder / Database::kFileName, {}), SqlError);
    const int before = openDescriptors();
    // Repeats the failure so that a descriptor lost on each open would add up to a clear
    // difference from the first count.
    for (int i = 0; i < 20; ++i) {
        try {
            SqliteConnection connection(folder / Database::kFileName, {});
            ADD_FAILURE() << "opened a file that is no database";
        } catch (const SqlError& e) {
            EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
        }
        // Here it is the future of the first read that reports the failure, as a DatabaseError,
        // where the bare connection throws SqlError. The object is destroyed at the end of each
        // round, before the final count.
        Database database({folder});
        EXPECT_THROW(database.read<int>([](SqliteConnection&) { return 0; }).result(), DatabaseError);
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
