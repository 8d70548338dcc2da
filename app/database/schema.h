#pragma once

// The layout of database.sqlite: six tables, four indices, schema version 2.
// The file is also an exchange format (it travels inside backup archives), so
// the statements here are fixed texts.

#include "app/database/sqlite_connection.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisel::db {

inline constexpr int kSchemaVersion = 2;

struct ColumnInfo {
    std::string name;   // SQL column name
    std::string field;  // record field name
    std::string type;   // "INTEGER" or "TEXT"
    bool nullable = false;
    bool requiredOnInsert = false;
    std::string defaultValue;  // empty: none
    std::string constraint;    // CHECK / REFERENCES clause, empty: none
    bool converted = false;    // passes through a value converter (never integrity-checked)

    std::string definition() const;
};

struct TableInfo {
    std::string name;
    std::string companionName;  // "ProfilesCompanion", ...
    std::vector<ColumnInfo> columns;
    std::string primaryKey;

    std::string createStatement() const;
    const ColumnInfo* column(std::string_view name) const;
};

const TableInfo& profilesTable();
const TableInfo& scriptsTable();
const TableInfo& rulesTable();
const TableInfo& profileRuleLinksTable();
const TableInfo& proxyGroupsTable();
const TableInfo& iconRecordsTable();

struct IndexInfo {
    std::string name;
    std::string statement;
};

const IndexInfo& idxRuleTarget();
const IndexInfo& idxProfileSceneOrder();
const IndexInfo& idxProfileNameOrder();
const IndexInfo& lastAccessedUrl();

// The ten creation statements, tables before the indices that use them.
std::vector<std::string> allSchemaStatements();

// --- change sets -----------------------------------------------------------

// A change set: the present columns of one row, in stored form, in column
// order. A column that is not in `values` is absent.
struct ChangeSet {
    const TableInfo* table = nullptr;
    ColumnValues values;

    // "ProfilesCompanion(id: Value(1), label: Value.absent(), ...)"
    std::string text() const;
};

struct IntegrityFailure {
    std::string field;
    std::string message;
};

// The checks made before a write: NULL in a NOT NULL column, or (on insert)
// a required column that is absent. Converted columns are never checked.
std::vector<IntegrityFailure> validateIntegrity(const ChangeSet& change, bool isInserting);

// Thrown when a write is refused by the integrity check; nothing is written.
class InvalidDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

void requireValid(const ChangeSet& change, bool isInserting);

// --- table updates -----------------------------------------------------------

enum class UpdateKind { insert, update, remove, unspecified };

struct TableUpdate {
    std::string table;
    UpdateKind kind = UpdateKind::unspecified;
    auto operator<=>(const TableUpdate&) const = default;
};

using TableUpdates = std::set<TableUpdate>;

// A delete on profiles also counts as a delete on profile_rule_mapping and on
// proxy_groups; a delete on rules also as one on profile_rule_mapping.
TableUpdates widenUpdates(const TableUpdates& updates);

std::set<std::string> tableNames(const TableUpdates& updates);

}  // namespace brisel::db
