/*
 * Links in-memory lists with their database tables in both directions: a query's watch feeds a
 * list, and an edit computes the next list and passes it on with the DAO call that stores it. In
 * Profiles::change the new list is shown first, and withRollback brings the earlier one back when
 * the write fails. The outcome travels as a PendingWrite, whose failure goes to the caller that
 * claims it or else to the error hook. DatabaseCells, at the end, creates the cells per profile or
 * script id and shares the script list and the global rules while somebody holds them.
 */
#include "app/providers/database_cells.h"

#include "app/common/collection_ext.h"
#include "app/common/indexing.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/state/error_hook.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace brisel {
namespace {

// Takes the future by value so that it lives in the coroutine's frame until the write ends. The
// result is dropped; only success or failure is passed on.
template <class T>
QCoro::Task<void> awaitWrite(QFuture<T> write) {
    co_await write;
}

// A write the database has already been handed; awaiting it waits for the
// commit and fails with the write.
template <class T>
std::function<QCoro::Task<void>()> writing(std::function<QFuture<T>()> start) {
    // `start` is not called here but when the returned function runs, so building the closure does
    // not touch the database.
    return [start = std::move(start)] { return awaitWrite(start()); };
}

// Treats an empty order key like a missing one, so that an empty string is never passed on as a
// neighbour's key.
std::optional<std::string> keyOf(const std::optional<std::string>& order) {
    if (!order || order->empty()) {
        return std::nullopt;
    }
    return order;
}

}  // namespace

PendingWrite::PendingWrite(Future<Unit> done, QString context)
    : done_(std::move(done)), context_(std::move(context)) {}

// The future is copied, and the source is marked claimed. Otherwise both objects would report the
// same failure when destroyed.
PendingWrite::PendingWrite(PendingWrite&& other) noexcept
    : done_(other.done_), context_(std::move(other.context_)), claimed_(other.claimed_) {
    other.claimed_ = true;
}

PendingWrite::~PendingWrite() {
    if (claimed_) {
        return;
    }
    // The write may finish after this object is gone, so the callback works on its own copies of
    // the future and the context.
    Future<Unit> done = done_;
    const QString context = context_;
    done.onCompleted([done, context] {
        if (done.isFailed()) {
            reportUnhandledError(context, done.error());
        }
    });
}

PendingWrite PendingWrite::done() { return PendingWrite(Future<Unit>::ready(Unit{}), QString()); }

Future<Unit> PendingWrite::future() {
    // From here on the failure is the caller's to handle: the destructor no longer reports it.
    claimed_ = true;
    return done_;
}

Future<Unit> withRollback(std::function<QCoro::Task<void>()> write, std::function<void()> rollback) {
    // The lambda captures nothing and takes both functions as parameters, because a coroutine's
    // parameters are kept in its frame while captures would die with the temporary lambda.
    return futureOf(
        [](std::function<QCoro::Task<void>()> run, std::function<void()> undo) -> QCoro::Task<void> {
            try {
                // Called inside the try, so a write that throws before it returns a task is rolled
                // back too.
                auto task = run();
                co_await task;
            } catch (...) {
                // The undo comes before the rethrow, so a caller that awaits the future and sees
                // the failure already finds the old list in place.
                undo();
                throw;
            }
        }(std::move(write), std::move(rollback)));
}

// Profiles

Profiles::Profiles(db::Database& database, QObject* parent)
    : Cell<std::vector<Profile>>(QStringLiteral("profilesProvider"), {}, parent),
      database_(database),
      model_([](const Profile& profile) { return profile.id; }) {
    model_.follow(*this);
    // The pointer becomes null when the cell is destroyed, so a result that arrives late is
    // ignored.
    QPointer<Profiles> self(this);
    watch_ = database_.profilesDao().query().watch(
        [self](const std::vector<Profile>& profiles) {
            // A result that arrives while a write is unfinished may be older than the list already
            // shown, so it is skipped rather than undoing the edit on screen.
            if (self && self->writing_ == 0) {
                self->set(profiles);
            }
        },
        [self](const QString&) {
            if (self) {
                // A failed query leaves an empty list, not the last good one; unlike the count
                // cells, this one passes no error on.
                self->set({});
            }
        });
}

Profiles::~Profiles() = default;

// The shared path of the edits that write: shows `next`, runs `write`, and restores the list held
// before the call if it fails. The returned PendingWrite carries `context` for the error report.
PendingWrite Profiles::change(std::vector<Profile> next, std::function<QCoro::Task<void>()> write,
                              QString context) {
    std::vector<Profile> previous = value();
    set(std::move(next));
    QPointer<Profiles> self(this);
    // Raised before the write starts. A counter rather than a flag, because writes can overlap:
    // with two running it is 2, and the end of the first leaves 1, so query results stay ignored
    // until the second ends.
    ++writing_;
    Future<Unit> done = withRollback(std::move(write), [self, previous] {
        if (self) {
            self->set(previous);
        }
    });
    // Runs after a failure as well as a success; without that, one failed write would block the
    // query's results for good.
    done.onCompleted([self] {
        if (self) {
            --self->writing_;
        }
    });
    return PendingWrite(std::move(done), std::move(context));
}

PendingWrite Profiles::put(Profile profile) {
    // What optimizeLabel returns, not the argument, goes both into the shown list and to the
    // database, so the two hold the same entry.
    const Profile unique = optimizeLabel(value(), profile);
    std::vector<Profile> next =
        ListExt::copyAndPut(value(), unique, [&](const Profile& entry) { return entry.id == unique.id; });
    // The closure holds the database and a copy of the profile, not the cell, so the write does
    // not depend on the cell staying alive. The other edits here do the same.
    db::Database* database = &database_;
    return change(std::move(next),
                  writing<std::int64_t>([database, unique] { return database->profilesDao().put(unique); }),
                  QStringLiteral("profilesProvider put"));
}

PendingWrite Profiles::del(std::int64_t id) {
    std::vector<Profile> next = value();
    std::erase_if(next, [id](const Profile& entry) { return entry.id == id; });
    db::Database* database = &database_;
    return change(std::move(next),
                  writing<int>([database, id] { return database->profilesDao().remove(id); }),
                  QStringLiteral("profilesProvider del"));
}

// Replaces the shown list as a whole and hands the full list to setAll, where reorder writes only
// the entries whose position changed.
PendingWrite Profiles::setAndReorder(std::vector<Profile> profiles) {
    db::Database* database = &database_;
    return change(profiles,
                  writing<void>([database, profiles] { return database->profilesDao().setAll(profiles); }),
                  QStringLiteral("profilesProvider setAndReorder"));
}

PendingWrite Profiles::updateProfile(std::int64_t id, const std::function<Profile(const Profile&)>& update) {
    const auto found =
        std::find_if(value().begin(), value().end(), [id](const Profile& entry) { return entry.id == id; });
    // An unknown id is no error: the list stays as it is, `update` is not called, and the caller
    // gets a write that is already done.
    if (found == value().end()) {
        return PendingWrite::done();
    }
    const Profile updated = update(*found);
    std::vector<Profile> next = value();
    // `next` is a fresh copy, so the iterator into the old list serves only to work out the
    // position: an entry found third gives index 2.
    next[static_cast<std::size_t>(found - value().begin())] = updated;
    db::Database* database = &database_;
    return change(std::move(next),
                  writing<std::int64_t>([database, updated] { return database->profilesDao().put(updated); }),
                  QStringLiteral("profilesProvider updateProfile"));
}

// Stores a new sequence by making each profile's `order` equal to its index, and writes only those
// that differ. With orders 0, 1, 2 for a, b, c, the sequence a, c, b writes c as 1 and b as 2 and
// leaves a alone; c, a, b writes all three.
PendingWrite Profiles::reorder(std::vector<Profile> profiles) {
    std::vector<Profile> moved;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        if (profiles[i].order != index) {
            Profile placed = profiles[i];
            placed.order = index;
            moved.push_back(std::move(placed));
        }
    }
    // The positions already match the stored ones, so the list is taken over without a write.
    if (moved.empty()) {
        set(std::move(profiles));
        return PendingWrite::done();
    }
    db::Database* database = &database_;
    return change(std::move(profiles),
                  writing<void>([database, moved] { return database->profilesDao().putAll(moved); }),
                  QStringLiteral("profilesProvider reorder"));
}

// Scripts

Scripts::Scripts(db::Database& database, QObject* parent)
    : DatabaseListCell<Script>(QStringLiteral("scriptsProvider"), database.scriptsDao().query(), parent),
      database_(database) {}

// Replaces the script with the same id where it stands, or appends it, so that editing a script
// does not move it in the list.
PendingWrite Scripts::put(Script script) {
    std::vector<Script> next = list();
    const auto found =
        std::find_if(next.begin(), next.end(), [&](const Script& entry) { return entry.id == script.id; });
    if (found != next.end()) {
        *found = script;
    } else {
        next.push_back(script);
    }
    db::Database* database = &database_;
    return change(std::move(next),
                  writing<std::int64_t>([database, script] { return database->scriptsDao().put(script); }),
                  QStringLiteral("scriptsProvider put"));
}

PendingWrite Scripts::del(std::int64_t id) {
    std::vector<Script> next = list();
    // An id that is not in the list ends here without a database call, unlike Profiles::del, which
    // makes the call in any case.
    if (std::erase_if(next, [id](const Script& entry) { return entry.id == id; }) == 0) {
        return PendingWrite::done();
    }
    db::Database* database = &database_;
    return change(std::move(next), writing<int>([database, id] { return database->scriptsDao().remove(id); }),
                  QStringLiteral("scriptsProvider del"));
}

// Compares whole labels exactly, so a difference in case counts as another label. It looks only at
// the list held now and does not query the database.
bool Scripts::isExits(const std::string& label) const {
    const std::vector<Script> scripts = list();
    return std::any_of(scripts.begin(), scripts.end(),
                       [&](const Script& entry) { return entry.label == label; });
}

// Rules

namespace {

// Picks the query a rule list watches. The two profile kinds dereference `profileId`, so it must
// be set for them; the global kind does not look at it.
db::Selectable<std::vector<Rule>> ruleQuery(db::Database& database, RuleListKind kind,
                                            std::optional<std::int64_t> profileId) {
    switch (kind) {
        case RuleListKind::profileAdded:
            return database.rulesDao().queryProfileAddedRules(*profileId);
        case RuleListKind::profileCustom:
            return database.rulesDao().queryProfileCustomRules(*profileId);
        case RuleListKind::global:
            break;
    }
    return database.rulesDao().query();
}

}  // namespace

RuleList::RuleList(QString name, db::Database& database, RuleListKind kind,
                   std::optional<std::int64_t> profileId, QObject* parent)
    : DatabaseListCell<Rule>(std::move(name), ruleQuery(database, kind, profileId), parent),
      database_(database),
      kind_(kind),
      profileId_(profileId) {}

PendingWrite RuleList::put(Rule rule) {
    const std::vector<Rule> current = list();
    // autoOrder is given the key of the rule now at the front, or none when the list is empty or
    // that rule has no key. The keyed copy is used for both the list and the write.
    const Rule keyed = rule.autoOrder(current.empty() ? std::nullopt : keyOf(current.front().order));
    std::vector<Rule> next =
        ListExt::copyAndPut(current, keyed, [&](const Rule& entry) { return entry.id == keyed.id; });
    db::Database* database = &database_;
    const RuleListKind kind = kind_;
    const std::optional<std::int64_t> profileId = profileId_;
    return change(std::move(next), writing<std::int64_t>([database, kind, profileId, keyed] {
                      // The same split by kind as in ruleQuery, so the rule is stored through the
                      // call that belongs to the list this cell watches.
                      switch (kind) {
                          case RuleListKind::profileAdded:
                              return database->rulesDao().putProfileAddedRule(*profileId, keyed);
                          case RuleListKind::profileCustom:
                              return database->rulesDao().putProfileCustomRule(*profileId, keyed);
                          case RuleListKind::global:
                              break;
                      }
                      return database->rulesDao().put(keyed);
                  }),
                  name() + QStringLiteral(" put"));
}

// Removes the whole set with one DAO call. No split by kind is needed, as the call takes only rule
// ids; ids that are not in the list change nothing on screen.
PendingWrite RuleList::delAll(std::set<std::int64_t> ruleIds) {
    std::vector<Rule> next = list();
    std::erase_if(next, [&](const Rule& entry) { return ruleIds.count(entry.id) != 0; });
    db::Database* database = &database_;
    return change(std::move(next),
                  writing<void>([database, ruleIds] { return database->rulesDao().delAll(ruleIds); }),
                  name() + QStringLiteral(" delAll"));
}

// Moves one rule and stores only that rule's new key, taken between the keys of its new
// neighbours. `newIndex` is the place in the finished list and must be inside it. Moving A in A,
// B, C, D from 0 to 2 gives B, C, A, D, so the key is made between those of C and D.
PendingWrite RuleList::order(std::size_t oldIndex, std::size_t newIndex) {
    const std::vector<Rule> current = list();
    std::vector<Rule> next = ListExt::copyAndReorder(current, oldIndex, newIndex);
    // The list shows the move even when the neighbours' keys are refused;
    // the next result of the query then brings the stored order back.
    this->setData(next);
    // At the front there is no previous key and at the end no following one; a neighbour without a
    // key counts as absent too.
    const std::optional<std::string> previous = newIndex > 0 ? keyOf(next[newIndex - 1].order) : std::nullopt;
    const std::optional<std::string> following =
        newIndex + 1 < next.size() ? keyOf(next[newIndex + 1].order) : std::nullopt;
    const std::string key = indexing().generateKeyBetween(previous, following);
    const std::int64_t ruleId = next[newIndex].id;
    db::Database* database = &database_;
    const RuleListKind kind = kind_;
    const std::optional<std::int64_t> profileId = profileId_;
    // Uses track, not change, since the moved list was already set above. `current`, the list from
    // before the move, is passed along with the write.
    return track(writing<int>([database, kind, profileId, key, ruleId] {
                     switch (kind) {
                         case RuleListKind::profileAdded:
                             return database->rulesDao().orderProfileAddedRule(*profileId, key, ruleId);
                         case RuleListKind::profileCustom:
                             return database->rulesDao().orderProfileCustomRule(*profileId, key, ruleId);
                         case RuleListKind::global:
                             break;
                     }
                     return database->rulesDao().orderGlobalRule(key, ruleId);
                 }),
                 current, name() + QStringLiteral(" order"));
}

// Disabled rule ids

ProfileDisabledRuleIds::ProfileDisabledRuleIds(QString name, db::Database& database, std::int64_t profileId,
                                               QObject* parent)
    : DatabaseListCell<std::int64_t>(
          std::move(name), database.rulesDao().queryProfileDisabledRules(profileId),
          [](const std::vector<Rule>& rules) {
              // The query yields whole rules, but this cell holds only their ids, in the order of
              // the query's result.
              std::vector<std::int64_t> ids;
              ids.reserve(rules.size());
              for (const Rule& rule : rules) {
                  ids.push_back(rule.id);
              }
              return ids;
          },
          parent),
      database_(database),
      profileId_(profileId) {}

// Disabling a rule stores a link between the profile and the rule; the rule itself is not written.
// The link is written even when the id is already in the list.
PendingWrite ProfileDisabledRuleIds::put(std::int64_t ruleId) {
    std::vector<std::int64_t> next =
        ListExt::copyAndPut(list(), ruleId, [ruleId](std::int64_t entry) { return entry == ruleId; });
    db::Database* database = &database_;
    const std::int64_t profileId = profileId_;
    return change(std::move(next), writing<std::int64_t>([database, profileId, ruleId] {
                      return database->rulesDao().putDisabledLink(profileId, ruleId);
                  }),
                  name() + QStringLiteral(" put"));
}

PendingWrite ProfileDisabledRuleIds::del(std::int64_t ruleId) {
    std::vector<std::int64_t> next = list();
    // Drops the id from the list, and the call below removes the link, so the rule itself stays
    // stored.
    std::erase(next, ruleId);
    db::Database* database = &database_;
    const std::int64_t profileId = profileId_;
    return change(std::move(next), writing<bool>([database, profileId, ruleId] {
                      return database->rulesDao().delDisabledLink(profileId, ruleId);
                  }),
                  name() + QStringLiteral(" del"));
}

// Proxy groups

ProxyGroups::ProxyGroups(QString name, db::Database& database, std::int64_t profileId, QObject* parent)
    : DatabaseListCell<ProxyGroup>(std::move(name), database.proxyGroupsDao().query(profileId), parent),
      database_(database),
      profileId_(profileId) {}

// True means only that the name was accepted, not that the write succeeded. The PendingWrite is
// dropped unclaimed here, so a later failure goes to the error hook.
bool ProxyGroups::put(ProxyGroup group) { return putWithWrite(std::move(group)).has_value(); }

// Saves a group in one of three ways: a rename when the id is known under another name, a
// replacement in place when the name is unchanged, or an append for a new id. None is returned,
// with nothing written, when another group has the name.
std::optional<PendingWrite> ProxyGroups::putWithWrite(ProxyGroup group) {
    std::vector<ProxyGroup> next = list();
    const auto sameId =
        std::find_if(next.begin(), next.end(), [&](const ProxyGroup& entry) { return entry.id == group.id; });
    // A name another group bears is refused, for a new group and a renamed
    // one alike.
    if (std::any_of(next.begin(), next.end(), [&](const ProxyGroup& entry) {
            // The group's own entry is left out of the comparison; otherwise saving it under its
            // unchanged name would be refused.
            return entry.id != group.id && entry.name == group.name;
        })) {
        return std::nullopt;
    }
    db::Database* database = &database_;
    const std::int64_t profileId = profileId_;
    // The icon is recorded by a write of its own, started only once the name is accepted. The
    // temporary PendingWrite dies unclaimed, so a failure is reported on its own and does not undo
    // the group's save.
    if (group.icon && !group.icon->empty()) {
        PendingWrite(futureOf(writing<void>(
                         [database, icon = *group.icon] { return database->iconRecordsDao().put(icon); })()),
                     name() + QStringLiteral(" icon record"));
    }
    if (sameId != next.end() && sameId->name != group.name) {
        // The rule targets, the other groups' member lists and the group
        // itself in one transaction.
        const std::string oldName = sameId->name;
        // Mirrors in the shown list what the rename does to the other groups: renaming A to B
        // turns the members A, C into B, C. The group's own entry is overwritten afterwards, so
        // its members are those the caller passed.
        for (ProxyGroup& entry : next) {
            // A group may have no member list at all, which is not the same as an empty one.
            if (!entry.proxies) continue;
            for (std::string& member : *entry.proxies) {
                if (member == oldName) member = group.name;
            }
        }
        const auto renamed = std::find_if(next.begin(), next.end(),
                                          [&](const ProxyGroup& entry) { return entry.id == group.id; });
        *renamed = group;
        return change(std::move(next), writing<std::int64_t>([database, profileId, group, oldName] {
                          return database->proxyGroupsDao().putRenamed(profileId, group, oldName);
                      }),
                      name() + QStringLiteral(" rename"));
    }
    if (sameId != next.end()) {
        *sameId = group;
    } else {
        // A new group goes last with a key after the last key: a group left
        // without one would sort after any group later given a key at the
        // end, and a drag there would not survive a restart.
        if (!keyOf(group.order)) {
            // Looks for the greatest key in string order rather than the key of the last entry,
            // because entries without a key are skipped. Keys a0, none, a2, a1 give a2. With no
            // key at all `last` stays empty.
            std::optional<std::string> last;
            for (const ProxyGroup& entry : next) {
                if (const auto key = keyOf(entry.order); key && (!last || *key > *last)) last = key;
            }
            group.order = indexing().generateKeyBetween(last, std::nullopt);
        }
        // The key is set before this copy and before the closure below takes its own, so the list
        // and the database get the same one.
        next.push_back(group);
    }
    return change(std::move(next), writing<std::int64_t>([database, profileId, group] {
                      return database->proxyGroupsDao().put(profileId, group);
                  }),
                  name() + QStringLiteral(" put"));
}

// Removes by name within the profile. putWithWrite refuses a name that another group in the list
// bears, so a name stands for one group.
PendingWrite ProxyGroups::del(const std::string& groupName) {
    std::vector<ProxyGroup> next = list();
    std::erase_if(next, [&](const ProxyGroup& entry) { return entry.name == groupName; });
    db::Database* database = &database_;
    const std::int64_t profileId = profileId_;
    return change(std::move(next), writing<int>([database, profileId, groupName] {
                      return database->proxyGroupsDao().removeByName(profileId, groupName);
                  }),
                  name() + QStringLiteral(" del"));
}

// Works like RuleList::order: `newIndex` is the place in the finished list, and the new key lies
// between those of the neighbours there. With a single group both neighbours are absent.
PendingWrite ProxyGroups::order(std::size_t oldIndex, std::size_t newIndex) {
    const std::vector<ProxyGroup> current = list();
    std::vector<ProxyGroup> next = ListExt::copyAndReorder(current, oldIndex, newIndex);
    this->setData(next);
    const std::optional<std::string> previous = newIndex > 0 ? keyOf(next[newIndex - 1].order) : std::nullopt;
    const std::optional<std::string> following =
        newIndex + 1 < next.size() ? keyOf(next[newIndex + 1].order) : std::nullopt;
    const std::string key = indexing().generateKeyBetween(previous, following);
    // The whole group goes to the DAO, still carrying its old `order`; the new key is passed
    // beside it.
    const ProxyGroup group = next[newIndex];
    db::Database* database = &database_;
    const std::int64_t profileId = profileId_;
    return track(writing<std::int64_t>([database, profileId, key, group] {
                     return database->proxyGroupsDao().order(profileId, key, group);
                 }),
                 current, name() + QStringLiteral(" order"));
}

// Counts and the script of an id

DatabaseCountCell::DatabaseCountCell(QString name, const db::Selectable<std::int64_t>& query, QObject* parent)
    : AsyncCell<std::int64_t>(std::move(name), {}, AsyncNotify::onDataChange, parent) {
    // The query can answer after the cell is gone, so both callbacks go through a pointer that is
    // null by then.
    QPointer<DatabaseCountCell> self(this);
    watch_ = query.watch(
        [self](std::int64_t count) {
            if (self) {
                self->setData(count);
            }
        },
        [self](const QString& error) {
            if (self) {
                self->setError(error);
            }
        });
}

ScriptOfId::ScriptOfId(QString name, std::shared_ptr<Scripts> scripts, std::optional<std::int64_t> id,
                       QObject* parent)
    : AsyncCell<std::optional<Script>>(std::move(name), {}, AsyncNotify::onStateChange, parent),
      scripts_(std::move(scripts)),
      id_(id) {
    // Follows later changes of the script list. `scripts_` is a shared pointer, so the list stays
    // alive as long as this cell does.
    connect(scripts_.get(), &CellBase::changed, this, [this] { follow(); });
    // The list may already be loaded, and then no change signal would come to start this cell, so
    // it reads the state once itself.
    follow();
}

void ScriptOfId::follow() {
    const auto& state = scripts_->value();
    // Waits only for the first load. A reload that still has the earlier data goes on and uses it,
    // so the script does not vanish meanwhile.
    if (state.isLoading() && !state.data) {
        return;
    }
    // Checked before the search, so that a failed list is passed on as an error and not shown as a
    // script that does not exist.
    if (state.hasError()) {
        setError(state.error);
        return;
    }
    std::optional<Script> found;
    if (id_) {
        for (const Script& script : scripts_->list()) {
            if (script.id == *id_) {
                found = script;
                break;
            }
        }
    }
    // No id and an id that is not in the list both give loaded data without a script, which
    // readers can tell from the loading state.
    setData(std::move(found));
}

// The owner

DatabaseCells::DatabaseCells(db::Database& database)
    : database_(database), profiles_(std::make_unique<Profiles>(database)) {
    // The factories below run later, when a key is first asked for, and hold this pointer, so the
    // database must outlive the families and their cells.
    db::Database* db = &database_;
    profileAddedRules_ = std::make_unique<Family<std::int64_t, RuleList>>(
        QStringLiteral("profileAddedRulesProvider"), [db](const QString& name, std::int64_t id) {
            return std::make_unique<RuleList>(name, *db, RuleListKind::profileAdded, id);
        });
    profileCustomRules_ = std::make_unique<Family<std::int64_t, RuleList>>(
        QStringLiteral("profileCustomRulesProvider"), [db](const QString& name, std::int64_t id) {
            return std::make_unique<RuleList>(name, *db, RuleListKind::profileCustom, id);
        });
    profileDisabledRuleIds_ = std::make_unique<Family<std::int64_t, ProfileDisabledRuleIds>>(
        QStringLiteral("profileDisabledRuleIdsProvider"), [db](const QString& name, std::int64_t id) {
            return std::make_unique<ProfileDisabledRuleIds>(name, *db, id);
        });
    proxyGroups_ = std::make_unique<Family<std::int64_t, ProxyGroups>>(
        QStringLiteral("proxyGroupsProvider"),
        [db](const QString& name, std::int64_t id) { return std::make_unique<ProxyGroups>(name, *db, id); });
    customRulesCount_ = std::make_unique<Family<std::int64_t, DatabaseCountCell>>(
        QStringLiteral("customRulesCountProvider"), [db](const QString& name, std::int64_t id) {
            return std::make_unique<DatabaseCountCell>(name, db->rulesDao().profileCustomRulesCount(id));
        });
    proxyGroupsCount_ = std::make_unique<Family<std::int64_t, DatabaseCountCell>>(
        QStringLiteral("proxyGroupsCountProvider"), [db](const QString& name, std::int64_t id) {
            return std::make_unique<DatabaseCountCell>(name, db->proxyGroupsDao().count(id));
        });
    script_ = std::make_unique<Family<std::int64_t, ScriptOfId>>(
        QStringLiteral("scriptProvider"), [this](const QString& name, std::int64_t id) {
            // The family's key is a plain number, so a negative one stands for no script: -1 gives
            // none, while 0 is looked up as an id. Going through scripts() lets the cells share
            // one script list.
            return std::make_unique<ScriptOfId>(name, scripts(), id < 0 ? std::nullopt : std::optional(id));
        });
}

// Returns the one live script list, or makes it. Only a weak pointer is kept, so the list and its
// query watch end with the last holder, and the next call builds a new one.
std::shared_ptr<Scripts> DatabaseCells::scripts() {
    if (auto live = scripts_.lock()) {
        return live;
    }
    auto made = std::make_shared<Scripts>(database_);
    scripts_ = made;
    return made;
}

std::shared_ptr<RuleList> DatabaseCells::globalRules() {
    if (auto live = globalRules_.lock()) {
        return live;
    }
    auto made = std::make_shared<RuleList>(QStringLiteral("globalRulesProvider"), database_,
                                           RuleListKind::global, std::nullopt);
    // `made` is the only owner until the caller takes it; storing it weakly keeps this object from
    // holding the list alive.
    globalRules_ = made;
    return made;
}

}  // namespace brisel
