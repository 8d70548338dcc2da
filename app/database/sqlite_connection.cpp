/*
 * Turns failures in opening, preparing, binding and stepping into SqlError, so callers see
 * exceptions instead of SQLite result codes. A connection hands out statements; a caller binds
 * parameters, steps, reads the columns of the current row, and resets before binding again.
 * Statements hold the connection's raw handle, and the cached ones belong to the connection.
 * Transaction sends its BEGIN, COMMIT and ROLLBACK through the same exec path.
 */
#include "app/database/sqlite_connection.h"

namespace brisel::db {

namespace {

// With a handle, the text is the connection's latest error, so call this before any other SQLite
// call on that connection can replace it.
[[noreturn]] void fail(sqlite3* db, int code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // Extended codes keep the primary code in the low byte: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xFF gives 19, SQLITE_CONSTRAINT. The exception still carries the full code.
    if ((code & 0xFF) == SQLITE_TOOBIG) {
        message += " (a stored value is larger than this database accepts)";
    }
    throw SqlError(code, message);
}

void check(sqlite3* db, int code, std::string_view what) {
    if (code != SQLITE_OK) {
        fail(db, code, what);
    }
}

}  // namespace

// For display only: a NULL and the stored text "null" come out the same.
std::string sqlValueText(const SqlValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        return "null";
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*i);
    }
    return std::get<std::string>(value);
}

// Compiles only the first statement in the text. If this throws, the destructor does not run, but
// SQLite leaves stmt_ null on an error, so nothing leaks.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        fail(db, rc, "cannot prepare \"" + std::string(sql) + "\"");
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Nulling the source keeps the handle from being finalized twice; finalizing a null handle does
// nothing.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away as soon as this
// returns.
Statement& Statement::bind(int index, std::string_view value) {
    check(db_,
          sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
          "bind");
    return *this;
}

Statement& Statement::bindStatic(int index, std::string_view value) {
    check(db_, sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC),
          "bind");
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(db_, sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

Statement& Statement::bind(int index, const SqlValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return bind(index, *i);
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        return bind(index, std::string_view(*s));
    }
    return bindNull(index);
}

// Element i goes to parameter i + 1, so three values fill parameters 1 to 3. One value too many
// throws, since SQLite refuses an index out of range.
Statement& Statement::bindAll(const std::vector<SqlValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        bind(static_cast<int>(i + 1), values[i]);
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(db_, rc, "cannot run \"" + std::string(sqlite3_sql(stmt_)) + "\"");
}

// SQLite counts only INSERT, UPDATE and DELETE here; after another kind of statement the number is
// left over from an earlier one. The statement is not reset, so call reset() before binding again.
int Statement::exec() {
    while (step()) {
    }
    return sqlite3_changes(db_);
}

void Statement::run() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // The message is copied before the reset, and the reset comes before the throw, so the
        // statement can take new bindings after a failure.
        const std::string message =
            "cannot run \"" + std::string(sqlite3_sql(stmt_)) + "\": " + sqlite3_errmsg(db_);
        sqlite3_reset(stmt_);
        throw SqlError(rc, message);
    }
    sqlite3_reset(stmt_);
}

// SQLite's reset keeps the bindings. Without the clear, a parameter left unbound next time would
// silently reuse the previous row's value.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int column) const { return sqlite3_column_name(stmt_, column); }

// Ask this before text() or bytes() on the same column: SQLite's type answer is undefined after a
// conversion.
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

// The length comes from SQLite, so embedded zero bytes survive. NULL reads as an empty string; use
// isNull() to tell them apart.
std::string Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return data != nullptr ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::size_t Statement::bytes(int column) const {
    // Asked after the text conversion, as SQLite advises, so the length is
    // that of the text form.
    sqlite3_column_text(stmt_, column);
    return static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
}

// Reals and blobs have no alternative in SqlValue and come back as text.
SqlValue Statement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL:
            return std::monostate{};
        case SQLITE_INTEGER:
            return int64(column);
        default:
            return text(column);
    }
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file, Options options) {
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
    // once.
    const int flags = (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still yield a handle, which owns the error text and must be closed, so
        // the text is copied first.
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError(rc, "cannot open " + file.string() + ": " + reason);
    }
    // From here on a failure (a file that is no database fails at its first
    // statement) must close the connection: the destructor of a half-made
    // object does not run.
    try {
        sqlite3_extended_result_codes(db_, 1);
        if (options.defensive) {
            sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
            sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
            sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
            // No stored value of ours comes near this; a larger one is refused
            // by SQLite before it is loaded.
            sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kDefensiveValueLimit);
        }
        // A lock held by another connection is waited for up to five seconds before a statement
        // fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        // Large batches (a restore, a quick fill of many rules) stay in memory
        // until they commit instead of spilling the page cache.
        exec("PRAGMA cache_size = -32768");
        exec("PRAGMA temp_store = MEMORY");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

// Cached statements are finalized before the handle closes; left to member destruction, they would
// go after it.
SqliteConnection::~SqliteConnection() {
    cache_.clear();
    sqlite3_close_v2(db_);
}

// Keyed by the exact SQL text. Asking again for the same text resets the statement an earlier
// caller may still be reading; the reference stays valid as the cache grows.
Statement& SqliteConnection::cached(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        it = cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
    } else {
        it->second->reset();
    }
    return *it->second;
}

// Accepts several statements in one text and discards any rows. The copy supplies the terminating
// zero that sqlite3_exec needs.
void SqliteConnection::exec(std::string_view sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message =
            "cannot run \"" + std::string(sql) + "\": " + (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw SqlError(rc, message);
    }
}

Statement SqliteConnection::prepare(std::string_view sql) { return Statement(db_, sql); }

std::int64_t SqliteConnection::userVersion() {
    auto statement = prepare("PRAGMA user_version");
    return statement.step() ? statement.int64(0) : 0;
}

void SqliteConnection::setUserVersion(std::int64_t version) {
    exec("PRAGMA user_version = " + std::to_string(version));
}

std::int64_t SqliteConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteConnection::changes() const { return sqlite3_changes(db_); }

// IMMEDIATE takes the write lock now, not at the first write. BEGIN fails inside an open
// transaction; the constructor then throws, its destructor does not run, and the outer transaction
// is not rolled back.
Transaction::Transaction(SqliteConnection& connection) : connection_(connection) {
    connection_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            connection_.exec("ROLLBACK");
        } catch (...) {
            // The transaction may already be gone (SQLite rolls back on some errors).
        }
    }
}

void Transaction::commit() {
    connection_.exec("COMMIT");
    // Reached only if COMMIT succeeded; after a failed one the destructor still tries to roll
    // back.
    done_ = true;
}

}  // namespace brisel::db
