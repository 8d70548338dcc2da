/*
 * Builds and runs write statements for tables described by a TableInfo, and records the touched
 * table in the caller's TableUpdates. There are two ways to insert or update: one takes a change
 * set with some of the columns and looks the row up first, the other keeps a single
 * conflict-handling statement and runs it for whole rows. The delete and update helpers take SQL
 * text from the caller and bind the values. Nothing here opens a transaction, so grouping several
 * writes is up to the caller.
 */
#include "app/database/dao_support.h"

#include <algorithm>

namespace brisel::db {

std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += i == 0 ? "?" : ", ?";
    }
    return out;
}

// An absent column and one explicitly set to NULL look the same to the caller.
SqlValue valueOf(const ChangeSet& change, const std::string& column) {
    const auto it = std::find_if(change.values.begin(), change.values.end(),
                                 [&](const auto& entry) { return entry.first == column; });
    return it == change.values.end() ? SqlValue{} : it->second;
}

UpsertResult upsert(SqliteConnection& connection, TableUpdates& updates, const ChangeSet& change) {
    requireValid(change, true);
    const TableInfo& table = *change.table;

    UpsertResult result;
    const SqlValue key = valueOf(change, table.primaryKey);
    // Without a key, or with a NULL one, there is no row to look up: the change goes straight to
    // the insert and the row id is read back afterwards.
    if (!std::holds_alternative<std::monostate>(key)) {
        auto& exists = connection.cached("SELECT rowid FROM \"" + table.name + "\" WHERE \"" +
                                         table.primaryKey + "\" = ?");
        exists.bind(1, key);
        if (exists.step()) {
            result.rowId = exists.int64(0);
        } else {
            result.inserted = true;
        }
        // The cached statement outlives this call; left on its row it would keep a read open on
        // the table.
        exists.reset();
    } else {
        result.inserted = true;
    }

    // The existence check above decides between a plain insert and an update
    // of every given column: the same effect as an upsert on the primary key,
    // without the cost of its conflict handling on large batches.
    std::string sql;
    std::vector<SqlValue> values;
    if (result.inserted) {
        std::string columns;
        for (const auto& [name, value] : change.values) {
            columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
            values.push_back(value);
        }
        sql = "INSERT INTO \"" + table.name + "\" (" + columns + ") VALUES (" + placeholders(values.size()) +
              ")";
    } else {
        std::string assignments;
        for (const auto& [name, value] : change.values) {
            // The key selects the row and is not assigned, so its value is bound last, after those
            // of the SET list. For id = 7 and name = "a" this gives SET "name" = ? WHERE "id" = ?
            // with the values "a", 7.
            if (name != table.primaryKey) {
                assignments += (assignments.empty() ? "\"" : ", \"") + name + "\" = ?";
                values.push_back(value);
            }
        }
        // The row exists and only its key was given, so there is nothing to write. No update is
        // recorded either, and watchers are not told.
        if (assignments.empty()) {
            return result;
        }
        sql = "UPDATE \"" + table.name + "\" SET " + assignments + " WHERE \"" + table.primaryKey + "\" = ?";
        values.push_back(key);
    }
    // The text depends on the table and the given columns, not on the values, so changes of the
    // same shape yield the same statement.
    auto& statement = connection.cached(sql);
    statement.bindAll(values);
    statement.exec();
    statement.reset();
    if (result.inserted) {
        // This statement inserted the row, so the connection's last insert
        // row id is its own.
        result.rowId = connection.lastInsertRowId();
    }
    updates.insert({table.name, UpdateKind::insert});
    return result;
}

namespace {

// For a key id and a column name the result ends in ON CONFLICT ("id") DO UPDATE SET "name" =
// excluded."name", where excluded is the row that could not be inserted.
std::string upsertStatement(const TableInfo& table) {
    std::string columns;
    std::string assignments;
    for (const auto& column : table.columns) {
        const std::string quoted = "\"" + column.name + "\"";
        columns += (columns.empty() ? "" : ", ") + quoted;
        if (column.name != table.primaryKey) {
            assignments += (assignments.empty() ? "" : ", ") + quoted + " = excluded." + quoted;
        }
    }
    std::string sql = "INSERT INTO \"" + table.name + "\" (" + columns + ") VALUES (" +
                      placeholders(table.columns.size()) + ") ON CONFLICT (\"" + table.primaryKey + "\") DO ";
    // A table whose only column is the key has nothing to assign, and an empty SET list is not
    // valid SQL.
    sql += assignments.empty() ? "NOTHING" : "UPDATE SET " + assignments;
    return sql;
}

}  // namespace

// Keeps references to the table, the updates and the connection's statement, so all of them must
// outlive this object.
RowUpserter::RowUpserter(SqliteConnection& connection, TableUpdates& updates, const TableInfo& table)
    : table_(table), updates_(updates), statement_(connection.cached(upsertStatement(table))) {}

// Recorded with the first row written, so a batch without rows leaves no trace in the updates.
void RowUpserter::touched() {
    if (!touched_) {
        updates_.insert({table_.name, UpdateKind::insert});
        touched_ = true;
    }
}

void RowUpserter::put(const ChangeSet& change) {
    // The table is compared by address: the change must point to the very TableInfo given to the
    // constructor, not to an equal copy.
    if (change.table != &table_ || change.values.size() != table_.columns.size()) {
        throw std::invalid_argument("a whole-row write of " + table_.name + " needs every column");
    }
    requireValid(change, true);
    for (std::size_t i = 0; i < change.values.size(); ++i) {
        // Placeholders follow table order, so a swapped pair would be stored under each other's
        // names. Parameters count from 1, hence column 0 binds to 1. A mismatch found late throws
        // with some values bound but nothing run.
        if (change.values[i].first != table_.columns[i].name) {
            throw std::invalid_argument("a whole-row write of " + table_.name +
                                        " needs its columns in order");
        }
        statement_.bind(static_cast<int>(i + 1), change.values[i].second);
    }
    statement_.run();
    touched();
}

// `where` is pasted in as SQL, so values belong in `arguments`. The table is recorded even when no
// row matched.
int removeWhere(SqliteConnection& connection, TableUpdates& updates, const TableInfo& table,
                const std::string& where, const std::vector<SqlValue>& arguments) {
    auto statement = connection.prepare("DELETE FROM \"" + table.name + "\" WHERE " + where);
    statement.bindAll(arguments);
    const int changed = statement.exec();
    updates.insert({table.name, UpdateKind::remove});
    return changed;
}

// `sql` is the complete statement; `table` serves only the record and must be the one that `sql`
// updates.
int updateWhere(SqliteConnection& connection, TableUpdates& updates, const TableInfo& table,
                const std::string& sql, const std::vector<SqlValue>& arguments) {
    auto statement = connection.prepare(sql);
    statement.bindAll(arguments);
    const int changed = statement.exec();
    updates.insert({table.name, UpdateKind::update});
    return changed;
}

}  // namespace brisel::db
