#pragma once

// Statement builders shared by the data-access objects: whole-row upserts,
// deletes and reads, each recording the table it touched.

#include "app/database/schema.h"
#include "app/database/sqlite_connection.h"

#include <string>
#include <vector>

namespace brisel::db {

struct UpsertResult {
    std::int64_t rowId = 0;
    // Whether the row was new (taken from the table itself, inside the same
    // transaction, not from the connection's last insert row id).
    bool inserted = false;
};

// Inserts the change set, or on a conflict of the primary key updates every
// given column of the existing row. Refused before any statement runs when
// the change fails the integrity check.
UpsertResult upsert(SqliteConnection& connection, TableUpdates& updates, const ChangeSet& change);

// One prepared insert-or-update of whole rows of a table, reused for every
// row of a batch: an insert that, on a conflict of the primary key, updates
// every other column of the existing row. Made once per batch step; the
// statement itself stays prepared on the connection.
class RowUpserter {
  public:
    RowUpserter(SqliteConnection& connection, TableUpdates& updates, const TableInfo& table);

    // A change set holding every column of the table in table order (as the
    // mappers make them); refused like any write when it fails the check.
    void put(const ChangeSet& change);

    // Binds parameters 1..n (the table's columns in order) through
    // `bind(Statement&)`, then runs the statement once.
    template <class Bind>
    void putBound(Bind&& bind) {
        bind(statement_);
        statement_.run();
        touched();
    }

  private:
    void touched();

    const TableInfo& table_;
    TableUpdates& updates_;
    Statement& statement_;
    bool touched_ = false;
};

// DELETE FROM table WHERE <where>, with the bound arguments; returns the rows deleted.
int removeWhere(SqliteConnection& connection, TableUpdates& updates, const TableInfo& table,
                const std::string& where, const std::vector<SqlValue>& arguments = {});

// Runs an UPDATE statement on a table and records an update of it.
int updateWhere(SqliteConnection& connection, TableUpdates& updates, const TableInfo& table,
                const std::string& sql, const std::vector<SqlValue>& arguments = {});

// The value of a named column in a change set (NULL when absent).
SqlValue valueOf(const ChangeSet& change, const std::string& column);

// "?, ?, ?" for n placeholders.
std::string placeholders(std::size_t count);

}  // namespace brisel::db
