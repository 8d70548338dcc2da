#pragma once

// A thin RAII layer over SQLite's C API: one connection, prepared statements
// with typed binding and reading, and a transaction guard. Everything here
// runs on the database's own worker thread.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace brisel::db {

// A value as SQLite stores it: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;

// Name/value pairs in column order.
using ColumnValues = std::vector<std::pair<std::string, SqlValue>>;

std::string sqlValueText(const SqlValue& value);

class SqlError : public std::runtime_error {
  public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    // Binding, 1-based like SQLite.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const SqlValue& value);
    Statement& bindNull(int index);
    // Binds without copying: the bytes must stay valid until the statement
    // is reset or run again (for batches that bind from records they hold).
    Statement& bindStatic(int index, std::string_view value);
    template <class T>
    Statement& bindStatic(int index, const std::optional<T>& value) {
        return value ? bindStatic(index, *value) : bindNull(index);
    }
    template <class T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }
    Statement& bindAll(const std::vector<SqlValue>& values);

    // Steps once; true while a row is available.
    bool step();
    // Runs to completion; returns the number of rows changed.
    int exec();
    void reset();
    // Runs to completion and makes the statement ready for new bindings
    // (the previous ones are replaced, not cleared).
    void run();

    int columnCount() const;
    std::string columnName(int column) const;
    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    std::string text(int column) const;
    // Length in bytes of the column's text, without copying it.
    std::size_t bytes(int column) const;
    SqlValue value(int column) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteConnection {
  public:
    // The largest text or row a defensive connection reads, in bytes.
    static constexpr int kDefensiveValueLimit = 32 * 1024 * 1024;

    struct Options {
        // Files that come from elsewhere (a backup archive) are opened
        // defensively: no writable schema tricks, no trusted schema.
        bool defensive = false;
        bool readOnly = false;
    };

    SqliteConnection(const std::filesystem::path& file, Options options);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);
    // A prepared statement kept for the life of the connection, reset and
    // with its bindings cleared. For statements run many times (row writes);
    // the caller must finish with it before asking for the same text again.
    Statement& cached(const std::string& sql);
    std::int64_t userVersion();
    void setUserVersion(std::int64_t version);
    std::int64_t lastInsertRowId() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// Commits on commit(); rolls back when destroyed without it.
class Transaction {
  public:
    explicit Transaction(SqliteConnection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    SqliteConnection& connection_;
    bool done_ = false;
};

}  // namespace brisel::db
