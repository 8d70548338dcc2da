#include "app/database/database.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStandardPaths>

#include "app/database/upgrade.h"

namespace brisel::db {

namespace {

std::mutex instanceMutex;
std::filesystem::path instanceFolder;

}  // namespace

Database::Database(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // One long-lived worker: statements run one at a time, in order.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

Database::~Database() {
    pool_.waitForDone();
    // The worker is idle now; the connection can be closed from here.
    connection_.reset();
}

void Database::setInstanceFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(instanceMutex);
    instanceFolder = folder;
}

Database& Database::instance() {
    static Database* database = [] {
        std::lock_guard lock(instanceMutex);
        std::filesystem::path folder = instanceFolder;
        if (folder.empty()) {
            folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        }
        // Kept until exit.
        return new Database(Options{folder, false});
    }();
    return *database;
}

SqliteConnection& Database::connection() {
    if (closed_) {
        throw DatabaseError("the database is closed");
    }
    if (openError_) {
        throw DatabaseError(*openError_);
    }
    if (!connection_) {
        open();
    }
    return *connection_;
}

void Database::open() {
    try {
        std::filesystem::create_directories(options_.folder);
        auto connection = std::make_unique<SqliteConnection>(
            file(), SqliteConnection::Options{.defensive = options_.defensive, .readOnly = false});
        migrate(*connection);
        connection_ = std::move(connection);
    } catch (const std::exception& error) {
        // Every later statement of this run fails the same way; the next
        // start tries again from the stored version.
        openError_ = error.what();
        throw DatabaseError(*openError_);
    }
}

void Database::announce(const TableUpdates& updates) {
    if (updates.empty()) {
        return;
    }
    const auto tables = tableNames(widenUpdates(updates));
    QMetaObject::invokeMethod(
        this, [this, tables] { emit tablesChanged(tables); }, Qt::QueuedConnection);
}

QFuture<void> Database::commit(Batch batch) {
    return write<void>([batch = std::move(batch)](SqliteConnection& connection, TableUpdates& updates) {
        for (const auto& step : batch.steps()) {
            step(connection, updates);
        }
    });
}

QFuture<void> Database::close() {
    return QtConcurrent::run(&pool_, [this] {
        connection_.reset();
        closed_ = true;
    });
}

void migrate(SqliteConnection& connection) {
    const std::int64_t version = connection.userVersion();
    if (version == kSchemaVersion) {
        return;
    }
    Transaction transaction(connection);
    if (version == 0) {
        for (const auto& statement : allSchemaStatements()) {
            connection.exec(statement);
        }
    } else if (version < kSchemaVersion) {
        upgradeFromVersion1(connection);
    }
    connection.setUserVersion(kSchemaVersion);
    transaction.commit();
}

QueryWatch::QueryWatch(Database* database, std::set<std::string> tables, std::function<void(QueryWatch*)> rerun)
    : QObject(nullptr), tables_(std::move(tables)), rerun_(std::move(rerun)) {
    connect(database, &Database::tablesChanged, this, [this](const std::set<std::string>& changed) {
        for (const auto& table : changed) {
            if (tables_.contains(table)) {
                refresh();
                return;
            }
        }
    });
}

}  // namespace brisel::db
