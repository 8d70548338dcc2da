#pragma once

// The database's profiles, scripts, rules, rule links and custom proxy
// groups as state cells. Each cell follows a watched query; every change is
// optimistic: the cell takes its new value at once, then writes; a failed
// write puts back the value the change started from and fails the change.
// After a committed write the query runs again and its result replaces the
// optimistic value.
//
// A change answers a PendingWrite. Awaiting it gives the write's failure to
// the caller; one nobody awaits hands its failure to the process-wide error
// hook (app/state/error_hook.h) instead.
//
//   auto write = profiles.put(profile);   // the list shows it at once
//   co_await write;                        // optional: fails with the write

#include "app/common/async/future.h"
#include "app/database/database.h"
#include "app/models/profile.h"
#include "app/models/profile_config.h"
#include "app/models/rule.h"
#include "app/models/script.h"
#include "app/state/async_cell.h"
#include "app/state/cell.h"
#include "app/state/family.h"
#include "app/state/list_model.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brisel {

// Scripts and rules are written, never read, as JSON: the views see the
// writer's form.
template <>
struct VariantOf<Script> {
    static QVariant make(const Script& script) { return jsonToVariant(script.toJson()); }
};
template <>
struct VariantOf<Rule> {
    static QVariant make(const Rule& rule) { return jsonToVariant(rule.toJson()); }
};

// The outcome of a change's database write.
class PendingWrite {
  public:
    PendingWrite(Future<Unit> done, QString context);
    PendingWrite(PendingWrite&& other) noexcept;
    PendingWrite& operator=(PendingWrite&&) = delete;
    PendingWrite(const PendingWrite&) = delete;
    // Unclaimed: a failure goes to the error hook.
    ~PendingWrite();

    static PendingWrite done();

    // Claims the outcome: the caller handles the failure.
    Future<Unit> future();
    auto operator co_await() {
        claimed_ = true;
        return done_.operator co_await();
    }

  private:
    Future<Unit> done_;
    QString context_;
    bool claimed_ = false;
};

// Runs `write`; when it fails, runs `rollback` and fails with the same error.
Future<Unit> withRollback(std::function<QCoro::Task<void>()> write, std::function<void()> rollback);

// The profiles, kept for the life of the container: the watched list of all
// profiles by stored position.
class Profiles : public Cell<std::vector<Profile>> {
  public:
    explicit Profiles(db::Database& database, QObject* parent = nullptr);
    ~Profiles() override;

    // With a label unique in the list; replaces the profile of the same id in
    // place, or goes in front.
    PendingWrite put(Profile profile);
    PendingWrite del(std::int64_t id);
    // The table becomes exactly this list, positions 0, 1, 2, ...
    PendingWrite setAndReorder(std::vector<Profile> profiles);
    // Nothing (and nothing written) when no profile has the id.
    PendingWrite updateProfile(std::int64_t id, const std::function<Profile(const Profile&)>& update);
    // Writes the new position of each profile whose stored one differs.
    PendingWrite reorder(std::vector<Profile> profiles);

    // The list as rows (roles: the profile's JSON keys), keyed by id.
    RecordListModel<Profile, std::int64_t>& model() { return model_; }

  private:
    PendingWrite change(std::vector<Profile> next, std::function<QCoro::Task<void>()> write, QString context);

    db::Database& database_;
    std::unique_ptr<db::QueryWatch> watch_;
    RecordListModel<Profile, std::int64_t> model_;
    // Writes in flight: query results issued before them are stale.
    int writing_ = 0;
};

// A list of the database fed by a watched query; notifies only when the
// list differs.
template <class Item>
class DatabaseListCell : public AsyncCell<std::vector<Item>> {
  public:
    DatabaseListCell(QString name, const db::Selectable<std::vector<Item>>& query, QObject* parent = nullptr)
        : DatabaseListCell(
              std::move(name), query, [](const std::vector<Item>& items) { return items; }, parent) {}

    // Follows a query of another shape, mapping each result.
    template <class Source, class Map>
    DatabaseListCell(QString name, const db::Selectable<Source>& query, Map map, QObject* parent = nullptr)
        : AsyncCell<std::vector<Item>>(std::move(name), {}, AsyncNotify::onDataChange, parent) {
        QPointer<DatabaseListCell> self(this);
        watch_ = query.watch(
            [self, map](const Source& result) {
                if (self && self->writing_ == 0) {
                    self->setData(map(result));
                }
            },
            [self](const QString& error) {
                if (self) {
                    self->setError(error);
                }
            });
    }

    // The list; empty while loading or after a failed query.
    std::vector<Item> list() const {
        const auto& state = this->value();
        return state.hasData() && state.data ? *state.data : std::vector<Item>{};
    }

  protected:
    // Shows `next` at once and runs `write`; a failure puts back the list
    // the change started from.
    PendingWrite change(std::vector<Item> next, std::function<QCoro::Task<void>()> write, QString context) {
        std::vector<Item> previous = list();
        this->setData(std::move(next));
        return track(std::move(write), std::move(previous), std::move(context));
    }

    // Runs `write` for a change already shown; a failure shows `previous`
    // again. While writes are in flight, results of queries issued before
    // them are stale and dropped: the query runs again after each commit.
    PendingWrite track(std::function<QCoro::Task<void>()> write, std::vector<Item> previous,
                       QString context) {
        QPointer<DatabaseListCell> self(this);
        ++writing_;
        Future<Unit> done = withRollback(std::move(write), [self, previous] {
            if (self) {
                self->setData(previous);
            }
        });
        done.onCompleted([self] {
            if (self) {
                --self->writing_;
            }
        });
        return PendingWrite(std::move(done), std::move(context));
    }

  private:
    std::unique_ptr<db::QueryWatch> watch_;
    int writing_ = 0;
};

class Scripts : public DatabaseListCell<Script> {
  public:
    explicit Scripts(db::Database& database, QObject* parent = nullptr);
    // Replaces the script of the same id in place, or appends it.
    PendingWrite put(Script script);
    // Nothing when no script has the id.
    PendingWrite del(std::int64_t id);
    bool isExits(const std::string& label) const;

  private:
    db::Database& database_;
};

// Which rules a rule cell holds: the global ones, or a profile's added or
// custom ones.
enum class RuleListKind { global, profileAdded, profileCustom };

class RuleList : public DatabaseListCell<Rule> {
  public:
    RuleList(QString name, db::Database& database, RuleListKind kind, std::optional<std::int64_t> profileId,
             QObject* parent = nullptr);
    // A rule without an order key gets one before the first rule's; the rule
    // replaces the one of the same id, or goes to the top.
    PendingWrite put(Rule rule);
    // Deletes the rules themselves.
    PendingWrite delAll(std::set<std::int64_t> ruleIds);
    // Moves a rule and writes only its new key, between its new neighbours.
    PendingWrite order(std::size_t oldIndex, std::size_t newIndex);

  private:
    db::Database& database_;
    RuleListKind kind_;
    std::optional<std::int64_t> profileId_;
};

// The ids of the global rules a profile switched off.
class ProfileDisabledRuleIds : public DatabaseListCell<std::int64_t> {
  public:
    ProfileDisabledRuleIds(QString name, db::Database& database, std::int64_t profileId,
                           QObject* parent = nullptr);
    PendingWrite put(std::int64_t ruleId);
    PendingWrite del(std::int64_t ruleId);

  private:
    db::Database& database_;
    std::int64_t profileId_;
};

// A profile's custom proxy groups.
class ProxyGroups : public DatabaseListCell<ProxyGroup> {
  public:
    ProxyGroups(QString name, db::Database& database, std::int64_t profileId, QObject* parent = nullptr);
    // False (nothing changed) for a new group named like an existing one.
    // A renamed group takes the profile's custom rule targets and member
    // lists along; a group with an icon records it.
    bool put(ProxyGroup group);
    // The same as put, with the write's outcome (none when refused).
    std::optional<PendingWrite> putWithWrite(ProxyGroup group);
    PendingWrite del(const std::string& name);
    PendingWrite order(std::size_t oldIndex, std::size_t newIndex);

  private:
    db::Database& database_;
    std::int64_t profileId_;
};

// A count of the database that follows its query.
class DatabaseCountCell : public AsyncCell<std::int64_t> {
  public:
    DatabaseCountCell(QString name, const db::Selectable<std::int64_t>& query, QObject* parent = nullptr);

  private:
    std::unique_ptr<db::QueryWatch> watch_;
};

// The script of an id (none for no id or an id not in the list), following
// the scripts cell.
class ScriptOfId : public AsyncCell<std::optional<Script>> {
  public:
    ScriptOfId(QString name, std::shared_ptr<Scripts> scripts, std::optional<std::int64_t> id,
               QObject* parent = nullptr);

  private:
    void follow();

    std::shared_ptr<Scripts> scripts_;
    std::optional<std::int64_t> id_;
};

// Every database-backed cell: the profiles for the container's life, the
// others per key while something holds them.
class DatabaseCells {
  public:
    explicit DatabaseCells(db::Database& database);

    Profiles& profiles() { return *profiles_; }
    // Lives while a handle lives.
    std::shared_ptr<Scripts> scripts();
    std::shared_ptr<RuleList> globalRules();

    Family<std::int64_t, RuleList>& profileAddedRules() { return *profileAddedRules_; }
    Family<std::int64_t, RuleList>& profileCustomRules() { return *profileCustomRules_; }
    Family<std::int64_t, ProfileDisabledRuleIds>& profileDisabledRuleIds() {
        return *profileDisabledRuleIds_;
    }
    Family<std::int64_t, ProxyGroups>& proxyGroups() { return *proxyGroups_; }
    Family<std::int64_t, DatabaseCountCell>& customRulesCount() { return *customRulesCount_; }
    Family<std::int64_t, DatabaseCountCell>& proxyGroupsCount() { return *proxyGroupsCount_; }
    // Keyed by script id; -1 stands for no id.
    Family<std::int64_t, ScriptOfId>& script() { return *script_; }

  private:
    db::Database& database_;
    std::unique_ptr<Profiles> profiles_;
    std::weak_ptr<Scripts> scripts_;
    std::weak_ptr<RuleList> globalRules_;
    std::unique_ptr<Family<std::int64_t, RuleList>> profileAddedRules_;
    std::unique_ptr<Family<std::int64_t, RuleList>> profileCustomRules_;
    std::unique_ptr<Family<std::int64_t, ProfileDisabledRuleIds>> profileDisabledRuleIds_;
    std::unique_ptr<Family<std::int64_t, ProxyGroups>> proxyGroups_;
    std::unique_ptr<Family<std::int64_t, DatabaseCountCell>> customRulesCount_;
    std::unique_ptr<Family<std::int64_t, DatabaseCountCell>> proxyGroupsCount_;
    std::unique_ptr<Family<std::int64_t, ScriptOfId>> script_;
};

}  // namespace brisel
