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
    if (!std::holds_alternative<std::monostate>(key)) {
        auto exists = connection.prepare("SELECT 1 FROM \"" + table.name + "\" WHERE \"" + table.primaryKey + "\" = ?");
        exists.bind(1, key);
        result.inserted = !exists.step();
    } else {
        result.inserted = true;
    }

    std::string columns;
    std::string assignments;
    std::vector<SqlValue> values;
    for (const auto& [name, value] : change.values) {
        if (!columns.empty()) {
            columns += ", ";
        }
        columns += "\"" + name + "\"";
        if (name != table.primaryKey) {
            if (!assignments.empty()) {
                assignments += ", ";
            }
            assignments += "\"" + name + "\" = excluded.\"" + name + "\"";
        }
        values.push_back(value);
    }
    std::string sql = "INSERT INTO \"" + table.name + "\" (" + columns + ") VALUES (" + placeholders(values.size()) + ")";
    sql += assignments.empty() ? " ON CONFLICT(\"" + table.primaryKey + "\") DO NOTHING"
                               : " ON CONFLICT(\"" + table.primaryKey + "\") DO UPDATE SET " + assignments;
    sql += " RETURNING rowid";
    auto statement = connection.prepare(sql);
    statement.bindAll(values);
    if (statement.step()) {
        result.rowId = statement.int64(0);
    }
    while (statement.step()) {
    }
    updates.insert({table.name, UpdateKind::insert});
    return result;
}

int removeWhere(SqliteConnection& connection, TableUpdates& updates, const TableInfo& table,
                const std::string& where, const std::vector<SqlValue>& arguments) {
    auto statement = connection.prepare("DELETE FROM \"" + table.name + "\" WHERE " + where);
    statement.bindAll(arguments);
    const int changed = statement.exec();
    updates.insert({table.name, UpdateKind::remove});
    return changed;
}

int updateWhere(SqliteConnection& connection, TableUpdates& updates, const TableInfo& table,
                const std::string& sql, const std::vector<SqlValue>& arguments) {
    auto statement = connection.prepare(sql);
    statement.bindAll(arguments);
    const int changed = statement.exec();
    updates.insert({table.name, UpdateKind::update});
    return changed;
}

}  // namespace brisel::db
