#pragma once

// The client's database: one SQLite file, one long-lived worker thread on
// which every statement runs, futures for the callers on the UI thread, and
// watched queries that run again after each committed write that touches one
// of their tables.

#include "app/database/schema.h"
#include "app/database/sqlite_connection.h"

#include <QException>
#include <QFuture>
#include <QFutureInterface>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brisel {
class Profile;
class Script;
class Rule;
class ProfileRuleLink;
class ProxyGroup;
}  // namespace brisel

namespace brisel::db {

class ProfilesDao;
class ScriptsDao;
class RulesDao;
class ProxyGroupsDao;
class IconRecordsDao;

// The failure of a database operation as it reaches a future: the message of
// the SQLite error, the integrity check or the read that failed.
class DatabaseError : public QException {
  public:
    explicit DatabaseError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    void raise() const override { throw *this; }
    DatabaseError* clone() const override { return new DatabaseError(*this); }

  private:
    std::string message_;
};

// Statements collected for one transaction. Each step records which tables it
// touched, so the watched queries learn of the write once it has committed.
class Batch {
  public:
    using Step = std::function<void(SqliteConnection&, TableUpdates&)>;
    void add(Step step) { steps_.push_back(std::move(step)); }
    bool empty() const { return steps_.empty(); }
    const std::vector<Step>& steps() const { return steps_; }

  private:
    std::vector<Step> steps_;
};

class Database : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kFileName = "database.sqlite";

    struct Options {
        // The folder that holds (or will hold) database.sqlite.
        std::filesystem::path folder;
        // For a file that comes from a backup archive: opened defensively
        // (no triggers, views or schema tricks, values capped in size) on a
        // private copy, so the upgrade never rewrites the backup's file.
        bool defensive = false;
    };

    explicit Database(Options options, QObject* parent = nullptr);
    ~Database() override;

    // The installed database (see app/common/service_slot.h); the program's
    // is over the home folder's file.
    static Database& instance();

    std::filesystem::path file() const { return options_.folder / kFileName; }

    // Runs `query` on the worker (after the file is open).
    template <class T>
    QFuture<T> read(std::function<T(SqliteConnection&)> query) {
        return onWorker<T>([this, query = std::move(query)]() -> T {
            return guarded<T>([&] { return query(connection()); });
        });
    }

    // Runs `query` on the worker and hands its result, or the error of a
    // failed read, to the UI thread. No future in between: a continuation
    // would run on the worker that finished the read, racing its owner.
    template <class T>
    void deliver(std::function<T(SqliteConnection&)> query, std::function<void(const T&)> onData,
                 std::function<void(const QString&)> onError) {
        pool_.start([this, query = std::move(query), onData = std::move(onData),
                     onError = std::move(onError)]() mutable {
            std::optional<T> value;
            QString failure;
            try {
                value.emplace(guarded<T>([&] { return query(connection()); }));
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            } catch (...) {
                failure = QStringLiteral("unknown database error");
            }
            if (value) {
                QMetaObject::invokeMethod(
                    this, [onData = std::move(onData), value = std::move(*value)] { onData(value); },
                    Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(
                    this, [onError = std::move(onError), failure] { onError(failure); },
                    Qt::QueuedConnection);
            }
        });
    }

    // Runs `work` in one transaction; on commit, the watchers of the touched
    // tables (after the delete propagation) are told on the UI thread.
    template <class T>
    QFuture<T> write(std::function<T(SqliteConnection&, TableUpdates&)> work) {
        return onWorker<T>([this, work = std::move(work)]() -> T {
            return guarded<T>([&] {
                TableUpdates updates;
                Transaction transaction(connection());
                if constexpr (std::is_void_v<T>) {
                    work(connection(), updates);
                    transaction.commit();
                    announce(updates);
                } else {
                    T result = work(connection(), updates);
                    transaction.commit();
                    announce(updates);
                    return result;
                }
            });
        });
    }

    // Commits every step of the batch as one transaction.
    QFuture<void> commit(Batch batch);

    // Ends the connection and its worker for good; later statements fail.
    QFuture<void> close();

    // The data-access objects, made on first use and kept.
    ProfilesDao& profilesDao();
    ScriptsDao& scriptsDao();
    RulesDao& rulesDao();
    ProxyGroupsDao& proxyGroupsDao();
    IconRecordsDao& iconRecordsDao();

    // The custom overwrite's quick fill: the profile's custom groups and
    // custom rules become exactly these, in one transaction.
    QFuture<void> setProfileCustomData(std::int64_t profileId, std::vector<ProxyGroup> proxyGroups,
                                       std::vector<Rule> rules);

    // Writes a backup's data in one transaction. With `isOverride` the
    // profiles become exactly the given list; otherwise the given profiles are
    // added or updated, local ones that the backup lacks stay, and so do the
    // scripts, rules, links and custom groups those local profiles use.
    // Nothing is written when profiles, scripts, rules and links are all empty.
    QFuture<void> restore(std::vector<Profile> profiles, std::vector<Script> scripts, std::vector<Rule> rules,
                          std::vector<ProfileRuleLink> links, std::vector<ProxyGroup> proxyGroups,
                          bool isOverride = false);

  signals:
    // Widened table names of a committed write, delivered on the UI thread.
    void tablesChanged(const std::set<std::string>& tables);

  private:
    // Runs `body` on the worker, after everything asked before it. The
    // future is a promise's, not a QtConcurrent task's: waiting on a task
    // that has not started yet makes Qt run it on the waiting thread, beside
    // the worker's current statement on the same connection and ahead of
    // the work queued before it.
    template <class T, class F>
    QFuture<T> onWorker(F body) {
        QFutureInterface<T> promise;
        promise.reportStarted();
        QFuture<T> future = promise.future();
        pool_.start([promise, body = std::move(body)]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    body();
                } else {
                    promise.reportResult(body());
                }
            } catch (...) {
                promise.reportException(std::current_exception());
            }
            promise.reportFinished();
        });
        return future;
    }

    template <class T, class F>
    T guarded(F&& body) {
        try {
            return body();
        } catch (const DatabaseError&) {
            throw;
        } catch (const std::exception& error) {
            throw DatabaseError(error.what());
        }
    }

    SqliteConnection& connection();
    void open();
    // Copies a backup's file into a new folder of this user; the path of the copy.
    std::filesystem::path privateCopy();
    void removePrivateCopy();
    void announce(const TableUpdates& updates);

    Options options_;
    QThreadPool pool_;
    std::unique_ptr<ProfilesDao> profilesDao_;
    std::unique_ptr<ScriptsDao> scriptsDao_;
    std::unique_ptr<RulesDao> rulesDao_;
    std::unique_ptr<ProxyGroupsDao> proxyGroupsDao_;
    std::unique_ptr<IconRecordsDao> iconRecordsDao_;
    // Touched only on the worker thread.
    std::unique_ptr<SqliteConnection> connection_;
    // The folder of the private copy of a backup's file (empty otherwise).
    std::filesystem::path privateFolder_;
    std::optional<std::string> openError_;
    bool closed_ = false;
};

// Runs once on a new or older file: creates the schema or upgrades it, all in
// one transaction, so a failed upgrade leaves the old file as it was.
void migrate(SqliteConnection& connection);

// A prepared query that a caller runs once (`get`) or watches.
class QueryWatch : public QObject {
    Q_OBJECT

  public:
    QueryWatch(Database* database, std::set<std::string> tables, std::function<void(QueryWatch*)> rerun);
    void refresh() { rerun_(this); }

  private:
    std::set<std::string> tables_;
    std::function<void(QueryWatch*)> rerun_;
};

template <class T>
class Selectable {
  public:
    Selectable(Database* database, std::set<std::string> tables, std::function<T(SqliteConnection&)> query)
        : database_(database), tables_(std::move(tables)), query_(std::move(query)) {}

    // Read the result with takeResult() to move it out instead of copying it.
    QFuture<T> get() const { return database_->read<T>(query_); }

    // Emits the current result at once and again after every committed write
    // that touches one of the query's tables; a failed read reports its error
    // instead. Destroying the handle ends the watch.
    std::unique_ptr<QueryWatch> watch(std::function<void(const T&)> onData,
                                      std::function<void(const QString&)> onError = {}) const {
        auto database = database_;
        auto query = query_;
        auto rerun = [database, query, onData, onError](QueryWatch* watch) {
            // Results come back through the database object (which lives on
            // the UI thread) and reach the watcher only while it is alive.
            QPointer<QueryWatch> guard(watch);
            database->deliver<T>(
                query,
                [guard, onData](const T& value) {
                    if (guard) {
                        onData(value);
                    }
                },
                [guard, onError](const QString& message) {
                    if (guard && onError) {
                        onError(message);
                    }
                });
        };
        auto handle = std::make_unique<QueryWatch>(database_, tables_, rerun);
        handle->refresh();
        return handle;
    }

  private:
    Database* database_;
    std::set<std::string> tables_;
    std::function<T(SqliteConnection&)> query_;
};

}  // namespace brisel::db
