// The database-backed cells on a real SQLite file: optimistic changes, the
// watched queries that replace them, and writes that fail for real (the
// connection switched to query-only) putting the previous list back.

#include "app/providers/database_cells.h"

#include "app/common/service_slot.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/state/error_hook.h"
#include "tests/common/task_util.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroFuture>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace brisel {
namespace {

using test::runTask;
using test::waitFor;

// Sets a fixed id in place of the one from Profile::normal, so that tests can name profiles by
// number. Without an order argument the profile has no position yet.
Profile profile(std::int64_t id, std::string label, std::optional<std::int64_t> order = std::nullopt) {
    Profile p = Profile::normal(label);
    p.id = id;
    p.order = order;
    return p;
}

// Keeps the order of the list, so comparing ids checks the sequence as well as the contents.
template <class Item>
std::vector<std::int64_t> idsOf(const std::vector<Item>& items) {
    std::vector<std::int64_t> ids;
    for (const Item& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

// Wraps a pending write in a task that runTask can drive. The write is taken by value, so the
// coroutine owns it while suspended, and a failed write throws out of co_await into the test.
QCoro::Task<void> awaitWrite(PendingWrite write) { co_await write; }

// Gives each test its own folder and database file. The cells are built on demand, and changes to
// the file go through the same database object the cells watch.
class DatabaseCellsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        database_ = std::make_unique<db::Database>(db::Database::Options{home_.path().toStdString(), false});
    }
    void TearDown() override {
        // The order matters: pending writes finish while the cells can still hear of them, then
        // the cells go, since they were built on a reference to the database, and the database is
        // closed and destroyed last.
        settle();
        cells_.reset();
        test::finish(database_->close());
        database_.reset();
    }

    // Created on first use, so a test can store rows beforehand and have the cells start from a
    // filled file.
    DatabaseCells& cells() {
        if (!cells_) {
            cells_ = std::make_unique<DatabaseCells>(*database_);
        }
        return *cells_;
    }

    // Takes a function that starts the work and waits for what it returns. Despite the name it
    // also serves for reads, as the two helpers below show.
    template <class F>
    void write(F&& start) {
        test::finish(start());
    }

    // With `on`, the connection refuses every statement that would change
    // the file (SQLite's query_only), so writes fail for real while reads go
    // on.
    void setQueryOnly(bool on) {
        write([&] {
            // query_only applies to one connection, so it has to be switched through the database
            // object itself; a second connection to the same file would leave the writes of the
            // cells unaffected.
            return database_->read<void>([on](db::SqliteConnection& connection) {
                connection.exec(on ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF");
            });
        });
    }

    // Waits until every write issued so far has committed and its watchers
    // have heard of it.
    void settle() {
        // The read has no content of its own. It waits its turn behind the writes already issued,
        // and draining the posted events then delivers their announcements to the watchers.
        write([&] { return database_->read<int>([](db::SqliteConnection&) { return 0; }); });
        test::drainPostedEvents();
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the database,
    // and the database outlives the cells.
    QTemporaryDir home_;
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<DatabaseCells> cells_;
};

TEST_F(DatabaseCellsTest, APutNewProfileGetsAUniqueLabelInFrontThenSortsAfterStoredOnes) {
    write([&] { return database_->profilesDao().setAll({profile(1, "home"), profile(2, "work")}); });
    Profiles& profiles = cells().profiles();
    ASSERT_TRUE(waitFor([&] { return profiles.value().size() == 2; }));

    // The write is kept in a variable and not awaited yet, so the optimistic list can be examined
    // first.
    auto put = profiles.put(profile(3, "home"));
    // At once, before the write.
    ASSERT_EQ(idsOf(profiles.value()), (std::vector<std::int64_t>{3, 1, 2}));
    // Profile 1 already has the label "home", so the new one gets a number appended.
    EXPECT_EQ(profiles.value().front().label, "home(1)");
    runTask(awaitWrite(std::move(put)));
    // Once the stored list replaces the optimistic one, profile 3 moves from the front to the
    // back, because it was put without an order.
    ASSERT_TRUE(waitFor([&] { return idsOf(profiles.value()) == std::vector<std::int64_t>{1, 2, 3}; }));
    EXPECT_EQ(profiles.value().back().label, "home(1)");
}

TEST_F(DatabaseCellsTest, ChangesThatChangeNothingWriteNothing) {
    write([&] { return database_->profilesDao().setAll({profile(1, "a"), profile(2, "b")}); });
    Profiles& profiles = cells().profiles();
    ASSERT_TRUE(waitFor([&] { return profiles.value().size() == 2; }));
    // This spy counts announced writes to the database; the next one counts changes of the list
    // that users of the cell see.
    QSignalSpy written(database_.get(), &db::Database::tablesChanged);
    QSignalSpy changed(&profiles, &CellBase::changed);

    // The same list in the same order, so there is no position to store.
    runTask(awaitWrite(profiles.reorder(profiles.value())));
    // No profile has the id 99, so the change function has nothing to work on.
    runTask(
        awaitWrite(profiles.updateProfile(99, [](const Profile& p) { return p.copyWith({.label = "x"}); })));
    // A write after them, whose announcement comes after theirs would have.
    runTask(
        awaitWrite(profiles.updateProfile(2, [](const Profile& p) { return p.copyWith({.label = "c"}); })));
    settle();
    // The one announcement belongs to the new label of profile 2. Had the reorder or the update of
    // 99 written anything, the count would be higher.
    EXPECT_EQ(written.count(), 1);
    // The optimistic change is signalled once; the equal list that comes back from the database
    // causes no second signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(profiles.value().at(1).label, "c");

    // Reordering writes only the positions that moved.
    runTask(awaitWrite(profiles.reorder({profiles.value().at(1), profiles.value().at(0)})));
    settle();
    EXPECT_EQ(idsOf(profiles.value()), (std::vector<std::int64_t>{2, 1}));
}

TEST_F(DatabaseCellsTest, AWriteThatFailsForRealRestoresThePreviousListAndFails) {
    write([&] { return database_->profilesDao().setAll({profile(1, "a"), profile(2, "b")}); });
    Profiles& profiles = cells().profiles();
    ASSERT_TRUE(waitFor([&] { return profiles.value().size() == 2; }));
    // A copy, as the list itself is about to change.
    const std::vector<Profile> before = profiles.value();
    setQueryOnly(true);

    QSignalSpy changed(&profiles, &CellBase::changed);
    auto put = profiles.put(profile(3, "c"));
    // The exception travels from the database through the pending write to whoever awaits it.
    EXPECT_THROW(runTask(awaitWrite(std::move(put))), db::DatabaseError);
    // Shown, then put back.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(profiles.value(), before);

    // The optimistic removal of profile 1 is undone in the same way as the insertion above.
    EXPECT_THROW(runTask(awaitWrite(profiles.del(1))), db::DatabaseError);
    EXPECT_EQ(profiles.value(), before);

    // Nobody awaits: the failure reaches the error hook.
    Installed<ErrorHook> hook;
    QStringList reported;
    // Just the context is recorded, which names the cell and the operation that failed.
    hook->setHandler([&](const QString& context, const QString&) { reported.append(context); });
    profiles.setAndReorder({profile(2, "b")});
    // The write fails after the call has returned, so the report has to be waited for.
    EXPECT_TRUE(waitFor([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(reported, QStringList{"profilesProvider setAndReorder"});
    EXPECT_EQ(profiles.value(), before);
    setQueryOnly(false);
}

TEST_F(DatabaseCellsTest, TheProfilesModelFollowsWithSingleStepsAndNeverResets) {
    Profiles& profiles = cells().profiles();
    auto& model = profiles.model();
    // Checks the model's signals and indexes against Qt's rules with every change. In this mode a
    // violation is logged as a warning and does not end the program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    runTask(awaitWrite(profiles.put(profile(1, "a"))));
    // Lets the stored list arrive before the next change, so that each step goes through both its
    // optimistic and its stored form.
    settle();
    runTask(awaitWrite(profiles.put(profile(2, "b"))));
    settle();
    // Two puts give two insertions although the model receives each list twice, first the
    // optimistic one and then the stored one.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(model.rowCount(), 2);
    const QHash<int, QByteArray> roles = model.roleNames();
    // Looks up the role number by its name, so the test does not depend on how the roles are
    // numbered.
    const int labelRole = roles.key("label");
    // Profile "b" was shown in front at first, yet row 0 is "a" again once the stored order is in.
    EXPECT_EQ(model.data(model.index(0), labelRole).toString(), "a");

    runTask(awaitWrite(profiles.del(1)));
    settle();
    // The one removal is the deletion. The earlier move of "b" to the back was therefore not done
    // by taking the row out and inserting it again.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    // A reset would make views drop their selection and scroll position.
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(DatabaseCellsTest, ScriptsPutAppendsAndDelOfAMissingIdChangesNothing) {
    auto scripts = cells().scripts();
    ASSERT_TRUE(waitFor([&] { return scripts->value().hasData(); }));
    Script first = Script::create("one");
    Script second = Script::create("two");
    runTask(awaitWrite(scripts->put(first)));
    runTask(awaitWrite(scripts->put(second)));
    // Scripts are appended, unlike profiles and rules, which a put shows in front.
    EXPECT_EQ(idsOf(scripts->list()), (std::vector<std::int64_t>{first.id, second.id}));
    EXPECT_TRUE(scripts->isExits("two"));
    QSignalSpy changed(scripts.get(), &CellBase::changed);
    // No script has this id, so the list stays equal and nothing is signalled.
    runTask(awaitWrite(scripts->del(12345)));
    EXPECT_EQ(changed.count(), 0);

    // The script list is loaded already, so both cells have their data at once and are checked
    // without waiting.
    auto none = cells().script().watch(-1);
    auto found = cells().script().watch(second.id);
    EXPECT_EQ(none->name(), "scriptProvider(-1)");
    ASSERT_TRUE(none->value().hasData());
    // Data that holds an empty optional means that the list is loaded and has no such script,
    // which differs from having no data yet.
    EXPECT_EQ(*none->value().data, std::nullopt);
    ASSERT_TRUE(found->value().hasData());
    EXPECT_EQ(found->value().data->value().label, "two");
}

TEST_F(DatabaseCellsTest, RulePutKeysBeforeTheFirstAndOrderWritesOnlyTheMovedKey) {
    auto rules = cells().globalRules();
    ASSERT_TRUE(waitFor([&] { return rules->value().hasData(); }));
    runTask(awaitWrite(rules->put(Rule::parse("DOMAIN,a.test,DIRECT", 1))));
    settle();
    // The first rule in an empty list gets the key "a0".
    EXPECT_EQ(rules->list().at(0).order, "a0");

    // Keys "a1" and "a2" behind it: a new rule goes before the first.
    Rule second = Rule::parse("DOMAIN,b.test,DIRECT", 2);
    second.order = "a1";
    Rule third = Rule::parse("DOMAIN,c.test,DIRECT", 3);
    third.order = "a2";
    // The third rule is put before the second on purpose. Had their preset keys been ignored, each
    // would have gone to the front and the order would be 2, 3, 1; with the keys a0, a1 and a2 it
    // is 1, 2, 3.
    runTask(awaitWrite(rules->put(third)));
    runTask(awaitWrite(rules->put(second)));
    settle();
    ASSERT_EQ(idsOf(rules->list()), (std::vector<std::int64_t>{1, 2, 3}));

    // Moves the rule at index 0 to index 2, counted in the finished list. The next check sees the
    // optimistic order, the one after settle the stored order.
    runTask(awaitWrite(rules->order(0, 2)));
    EXPECT_EQ(idsOf(rules->list()), (std::vector<std::int64_t>{2, 3, 1}));
    settle();
    ASSERT_EQ(idsOf(rules->list()), (std::vector<std::int64_t>{2, 3, 1}));
    // Rule 1 gave up "a0" for a key above "a2", the key of its new neighbour. Keys are compared as
    // plain strings.
    EXPECT_GT(*rules->list().at(2).order, std::string("a2"));

    Rule fresh = Rule::parse("DOMAIN,d.test,DIRECT", 4);
    runTask(awaitWrite(rules->put(fresh)));
    // Rule 2 with key "a1" is first by now, so the new rule needs a key that sorts below it.
    EXPECT_LT(*rules->list().at(0).order, std::string("a1"));
}

TEST_F(DatabaseCellsTest, AFailedDeleteOfRulesBringsThemBack) {
    auto rules = cells().globalRules();
    ASSERT_TRUE(waitFor([&] { return rules->value().hasData(); }));
    runTask(awaitWrite(rules->put(Rule::parse("DOMAIN,a.test,DIRECT", 1))));
    runTask(awaitWrite(rules->put(Rule::parse("DOMAIN,b.test,DIRECT", 2))));
    settle();
    const std::vector<Rule> before = rules->list();
    setQueryOnly(true);
    // Installed after the puts, so it counts the delete and its undoing alone.
    QSignalSpy changed(rules.get(), &CellBase::changed);
    auto deleting = rules->delAll({1, 2});
    EXPECT_THROW(runTask(awaitWrite(std::move(deleting))), db::DatabaseError);
    // Gone at once, then back.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(rules->list(), before);
    setQueryOnly(false);
}

TEST_F(DatabaseCellsTest, ADisabledRuleIdIsListedOnce) {
    auto rules = cells().globalRules();
    runTask(awaitWrite(rules->put(Rule::parse("DOMAIN,a.test,DIRECT", 1))));
    auto disabled = cells().profileDisabledRuleIds().watch(7);
    EXPECT_EQ(disabled->name(), "profileDisabledRuleIdsProvider(7)");
    ASSERT_TRUE(waitFor([&] { return disabled->value().hasData(); }));
    runTask(awaitWrite(disabled->put(1)));
    // Disabling the same rule again must not add a second entry; otherwise the single delete below
    // could leave one behind.
    runTask(awaitWrite(disabled->put(1)));
    settle();
    EXPECT_EQ(disabled->list(), std::vector<std::int64_t>{1});
    runTask(awaitWrite(disabled->del(1)));
    settle();
    EXPECT_TRUE(disabled->list().empty());
}

TEST_F(DatabaseCellsTest, ProxyGroupPutRefusesATakenNameAndARenameTakesRulesAndMembersAlong) {
    const std::int64_t profileId = 7;
    auto groups = cells().proxyGroups().watch(profileId);
    EXPECT_EQ(groups->name(), "proxyGroupsProvider(7)");
    auto custom = cells().profileCustomRules().watch(profileId);
    auto count = cells().proxyGroupsCount().watch(profileId);
    // Both lists must be loaded first, because the following puts are checked against what the
    // cells already hold.
    ASSERT_TRUE(waitFor([&] { return groups->value().hasData() && custom->value().hasData(); }));

    ProxyGroup first;
    first.id = 1;
    first.name = "Auto";
    ProxyGroup second;
    second.id = 2;
    second.name = "Select";
    // Members refer to other groups by name, so renaming "Auto" has to change this list too.
    second.proxies = std::vector<std::string>{"Auto", "DIRECT"};
    ASSERT_TRUE(groups->put(first));
    ASSERT_TRUE(groups->put(second));
    // The rule's target is also the group's name, the second place a rename has to reach.
    runTask(awaitWrite(custom->put(Rule::parse("DOMAIN,a.test,Auto", 10))));
    settle();
    ASSERT_EQ(groups->list().size(), 2u);
    EXPECT_EQ(count->value().data, 2);

    QSignalSpy written(database_.get(), &db::Database::tablesChanged);
    ProxyGroup clash;
    clash.id = 3;
    clash.name = "Auto";
    // The id is new but the name belongs to group 1, so the put is refused at once and the list
    // keeps its two groups.
    EXPECT_FALSE(groups->put(clash));
    EXPECT_EQ(groups->list().size(), 2u);

    // A copy with the same id, which makes this put a rename of group 1 and not a new group.
    ProxyGroup renamed = first;
    renamed.name = "Fastest";
    // Returns an empty optional when the name is refused, otherwise the write, so that the test
    // can await it.
    auto renaming = groups->putWithWrite(renamed);
    ASSERT_TRUE(renaming.has_value());
    runTask(awaitWrite(std::move(*renaming)));
    settle();
    EXPECT_GE(written.count(), 1);
    // The custom rules live in another cell and learn of the new target through their own watched
    // query, hence the wait.
    ASSERT_TRUE(waitFor([&] { return custom->list().at(0).ruleTarget == "Fastest"; }));
    // A single copy of the list, so that both iterators of the search below belong to the same
    // container.
    const auto stored = groups->list();
    const auto select =
        std::find_if(stored.begin(), stored.end(), [](const ProxyGroup& g) { return g.id == 2; });
    ASSERT_NE(select, stored.end());
    // Just the renamed member changes; "DIRECT" and the order of the members stay.
    EXPECT_EQ(select->proxies, (std::vector<std::string>{"Fastest", "DIRECT"}));
}

TEST_F(DatabaseCellsTest, FamilyMembersLiveWhileAHandleLives) {
    {
        auto groups = cells().proxyGroups().watch(5);
        // peek gives a plain pointer to the member that watch created and does not extend its
        // life.
        EXPECT_EQ(cells().proxyGroups().peek(5), groups.get());
    }
    // The last handle went with the scope above, so the member is gone, and peek does not create a
    // new one.
    EXPECT_EQ(cells().proxyGroups().peek(5), nullptr);
}

}  // namespace
}  // namespace brisel
