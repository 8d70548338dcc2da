/*
 * Exercises the database layer against a database in a temporary directory. A test writes through
 * a DAO or through one of the Database operations that span several tables, waits on the returned
 * future, then checks the outcome as typed objects from a DAO query, as raw stored text from SQL,
 * or both. The wait matters because the work runs on a worker thread, and an exception thrown
 * there surfaces when its future is waited on. GoogleTest builds the fixture anew for each test,
 * so ids may repeat between tests without clashing.
 */
#include "app/database/dao_support.h"
#include "app/database/database.h"
#include "app/database/mappers.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "tests/support/test_util.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using namespace brisel;
using namespace brisel::db;

namespace {

class DaoTest : public ::testing::Test {
  protected:
    // Declared before the database so that it is destroyed after it: the database lets go of its
    // files before the directory is removed.
    QTemporaryDir dir;
    Database database{{dir.path().toStdString()}};

    // Without an order the profile has no position, and the tests rely on such profiles sorting
    // behind the positioned ones.
    static Profile profile(std::int64_t id, std::optional<std::int64_t> order = std::nullopt) {
        Profile p;
        p.id = id;
        p.label = "p" + std::to_string(id);
        p.order = order;
        return p;
    }

    // Goes through the text parser, so rule(5, "REJECT") is what "DOMAIN,example5.com,REJECT"
    // parses to. The id appears in the domain, which keeps rules with different ids distinct in
    // content too.
    static Rule rule(std::int64_t id, const std::string& target = "DIRECT") {
        Rule r = Rule::parse("DOMAIN,example" + std::to_string(id) + ".com," + target, id);
        return r;
    }

    // Works on its own copy, so a rule can be given an order key inside a call expression.
    static Rule ordered(Rule r, const std::string& key) {
        r.order = key;
        return r;
    }

    static ProxyGroup group(std::int64_t id, const std::string& name) {
        ProxyGroup g;
        g.id = id;
        g.name = name;
        return g;
    }

    // Keeps the order of the rules, so comparing the result checks sorting as well as membership.
    std::vector<std::int64_t> ids(const std::vector<Rule>& rules) {
        std::vector<std::int64_t> out;
        for (const auto& r : rules) out.push_back(r.id);
        return out;
    }

    std::string scalar(const std::string& sql) {
        return database
            .read<std::string>([sql](SqliteConnection& c) {
                auto s = c.prepare(sql);
                return s.step() ? sqlValueText(s.value(0)) : std::string("<none>");
            })
            .result();
    }

    // Runs raw SQL past the mappers, and may hold several statements. It waits, so later reads see
    // the change and an SQL error fails the test here. The TableUpdates argument is left unnamed:
    // this helper itself reports no changed table.
    void exec(const std::string& sql) {
        database.write<void>([sql](SqliteConnection& c, TableUpdates&) { c.exec(sql); }).waitForFinished();
    }
};

}  // namespace

// The rows go in as 5, 3, 9, 1. Reading sorts by position first, 9 (0) then 5 (2), and the two
// without a position follow by id, 1 then 3.
TEST_F(DaoTest, ProfilesReadByPositionThenIdAndRoundTripTheirStoredForms) {
    auto& dao = database.profilesDao();
    Profile full = profile(5, 2);
    // The date is stored in whole seconds, so the .654321 part is lost and the value reads back as
    // 1'700'000'000'000'000 microseconds, in local time rather than UTC.
    full.lastUpdateDate = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'654'321);
    full.autoUpdateDuration = std::chrono::microseconds(1'500'000);
    // Set in the order b, a on purpose: a map that sorted its keys would give "a" first, both in
    // the object read back and in the stored JSON.
    full.selectedMap.set("b", "x");
    full.selectedMap.set("a", "y");
    full.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    dao.putAll({full, profile(3), profile(9, 0), profile(1)}).waitForFinished();

    const auto profiles = dao.query().get().result();
    std::vector<std::int64_t> order;
    for (const auto& p : profiles) order.push_back(p.id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{9, 5, 1, 3}));

    const Profile& back = profiles[1];
    EXPECT_EQ(back.lastUpdateDate->microsecondsSinceEpoch(), 1'700'000'000'000'000);
    EXPECT_FALSE(back.lastUpdateDate->isUtc());
    EXPECT_EQ(back.autoUpdateDuration, std::chrono::milliseconds(1500));
    EXPECT_EQ(std::vector<std::string>({back.selectedMap.begin()->first}), std::vector<std::string>{"b"});
    EXPECT_EQ(back.subscriptionInfo, (SubscriptionInfo{1, 2, 3, 4}));
    EXPECT_EQ(scalar("SELECT selected_map FROM profiles WHERE id = 5"), R"({"b":"x","a":"y"})");
    // Empty collections are stored as empty JSON, while an absent subscription info is stored as
    // NULL.
    EXPECT_EQ(scalar("SELECT unfold_set FROM profiles WHERE id = 3"), "[]");
    EXPECT_EQ(scalar("SELECT selected_map FROM profiles WHERE id = 3"), "{}");
    EXPECT_EQ(scalar("SELECT subscription_info IS NULL FROM profiles WHERE id = 3"), "1");

    Profile tiny = profile(7);
    // Durations are stored in whole milliseconds and cut, not rounded: 1999 microseconds become 1.
    // The 1,500,000 above is exactly 1500 milliseconds and so survives unchanged.
    tiny.autoUpdateDuration = std::chrono::microseconds(1999);
    dao.put(tiny).waitForFinished();
    EXPECT_EQ(scalar("SELECT auto_update_duration_millis FROM profiles WHERE id = 7"), "1");

    // Sorted here because the test makes no demand on the order of the names. The list covers the
    // four profiles put at first and 7, which was added just before.
    auto names = dao.fileNames().get().result();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1.yaml", "3.yaml", "5.yaml", "7.yaml", "9.yaml"}));

    // Replaces the whole table: the five rows become two, and the given positions 8 and 9 are
    // renumbered to 0 and 1.
    dao.setAll({profile(3, 8), profile(1, 9)}).waitForFinished();
    const auto after = dao.query().get().result();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].order, 0);
    EXPECT_EQ(after[1].order, 1);
}

TEST_F(DaoTest, AnUnknownStoredEnumeratorFailsTheWholeRead) {
    database.profilesDao().put(profile(1)).waitForFinished();
    // Raw SQL is needed to store a value that the enumeration does not have. The read then throws
    // from result() instead of skipping the row or falling back to a default.
    exec("UPDATE profiles SET overwrite_type = 'other'");
    EXPECT_THROW(database.profilesDao().query().get().result(), DatabaseError);
}

TEST_F(DaoTest, AddedRulesPutTheProfilesOwnFirstAndSkipDisabledGlobals) {
    auto& rules = database.rulesDao();
    // Order keys run against the ids, rule 1 with "a1" and rule 2 with "a0", so the expected 2, 1
    // can come only from sorting by key. Global rule 42 also has "a0" yet comes last, since the
    // profile's own rules go first whatever the keys.
    rules.putProfileAddedRule(7, ordered(rule(1), "a1")).waitForFinished();
    rules.putProfileAddedRule(7, ordered(rule(2), "a0")).waitForFinished();
    rules.put(ordered(rule(42), "a0")).waitForFinished();
    rules.put(ordered(rule(43), "a1")).waitForFinished();
    // Disabling twice must leave one link, because the link's id is built from the profile, the
    // rule and the kind: "7_43_disabled". Rule 43 then drops out of profile 7's list but stays in
    // the global one.
    rules.putDisabledLink(7, 43).waitForFinished();
    rules.putDisabledLink(7, 43).waitForFinished();

    EXPECT_EQ(ids(rules.queryAddedRules(7).get().result()), (std::vector<std::int64_t>{2, 1, 42}));
    EXPECT_EQ(ids(rules.query().get().result()), (std::vector<std::int64_t>{42, 43}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM profile_rule_mapping WHERE id = '7_43_disabled'"), "1");
    EXPECT_EQ(scalar("SELECT id FROM profile_rule_mapping WHERE rule_id = 42"), "42");
    // The result tells whether a link was removed, so the second call on the same pair gives
    // false.
    EXPECT_TRUE(rules.delDisabledLink(7, 43).result());
    EXPECT_FALSE(rules.delDisabledLink(7, 43).result());

    // Reordering a global rule changes just the global link, whose id is the bare rule id "42".
    // The link "7_2_added" held the same key "a0" before and must keep it.
    rules.orderGlobalRule("Zz", 42).waitForFinished();
    EXPECT_EQ(scalar("SELECT \"order\" FROM profile_rule_mapping WHERE id = '42'"), "Zz");
    EXPECT_EQ(scalar("SELECT \"order\" FROM profile_rule_mapping WHERE id = '7_2_added'"), "a0");
}

TEST_F(DaoTest, PuttingAnExistingRuleUpdatesItWithoutANewLink) {
    auto& rules = database.rulesDao();
    // Another insert on the connection first, so a stale last-insert row id
    // would be non-zero.
    database.profilesDao().put(profile(1)).waitForFinished();
    // A positive result means a new link row was inserted. Putting rule 5 again returns 0,
    // although its target does change to REJECT in the rules table.
    EXPECT_GT(rules.putProfileCustomRule(7, rule(5)).result(), 0);
    EXPECT_EQ(rules.putProfileCustomRule(7, rule(5, "REJECT")).result(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM profile_rule_mapping"), "1");
    EXPECT_EQ(scalar("SELECT rule_target FROM rules WHERE id = 5"), "REJECT");
    EXPECT_EQ(rules.profileCustomRulesCount(7).get().result(), 1);
}

TEST_F(DaoTest, CustomDataReplacesRulesAndGroupsAndDropsUnlinkedRules) {
    database.setProfileCustomData(7, {group(1, "G1"), group(2, "G2")}, {rule(10), rule(11), rule(12)})
        .waitForFinished();
    // Gives profile 8 data of its own, so that emptying profile 7 later can be seen not to reach
    // beyond that profile.
    database.setProfileCustomData(8, {group(3, "G3")}, {rule(20)}).waitForFinished();
    EXPECT_EQ(ids(database.rulesDao().queryProfileCustomRules(7).get().result()),
              (std::vector<std::int64_t>{10, 11, 12}));
    const auto groups = database.proxyGroupsDao().query(7).get().result();
    ASSERT_EQ(groups.size(), 2u);
    // The groups were passed without order keys; the write assigns them from the list position,
    // "a0" for the first and "a1" for the second.
    EXPECT_EQ(groups[0].order, "a0");
    EXPECT_EQ(groups[1].order, "a1");

    // Emptying profile 7's custom data leaves profile 8's alone and no rule
    // without a link.
    database.setProfileCustomData(7, {}, {}).waitForFinished();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM proxy_groups WHERE profile_id = 7"), "0");
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM rules"), "20");
    EXPECT_EQ(database.proxyGroupsDao().count(8).get().result(), 1);
}

TEST_F(DaoTest, BatchWritesUpdateExistingRowsInPlace) {
    database.setProfileCustomData(7, {group(1, "G1")}, {rule(10), rule(11)}).waitForFinished();
    // Passes the same ids in reverse order with new content. Link ids depend on profile and rule,
    // so the two links are updated rather than doubled: rule 11 now comes first with "a0" and rule
    // 10 moves to "a1".
    database.setProfileCustomData(7, {group(1, "Renamed")}, {rule(11, "REJECT"), rule(10, "REJECT")})
        .waitForFinished();
    const auto rules = database.rulesDao().queryProfileCustomRules(7).get().takeResult();
    EXPECT_EQ(ids(rules), (std::vector<std::int64_t>{11, 10}));
    for (const auto& r : rules) {
        EXPECT_EQ(r.ruleTarget, "REJECT");
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rules"), "2");
    // The inner query sorts the rows before they are joined, which keeps the expected text from
    // depending on the table's scan order.
    EXPECT_EQ(scalar("SELECT group_concat(id || ':' || \"order\") FROM (SELECT * FROM profile_rule_mapping "
                     "ORDER BY id)"),
              "7_10_custom:a1,7_11_custom:a0");
    EXPECT_EQ(scalar("SELECT name FROM proxy_groups WHERE id = 1"), "Renamed");

    // A whole-row writer takes only change sets with every column in order.
    auto partial = database.write<void>([](SqliteConnection& c, TableUpdates& u) {
        // The change set names two columns of the rules table. The writer refuses it, the
        // exception comes out of the future, and the row count stays at 2, so no rule with id 1
        // was stored.
        RowUpserter rows(c, u, rulesTable());
        rows.put(ChangeSet{&rulesTable(), {{"id", std::int64_t{1}}, {"rule_action", std::string("DOMAIN")}}});
    });
    EXPECT_THROW(partial.waitForFinished(), DatabaseError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rules"), "2");
}

TEST_F(DaoTest, ARenamedGroupTakesItsProfilesTargetsAndMembersAlong) {
    // Member lists: exact members only, and names that JSON escapes rename too.
    const std::string odd = "say \"hi\" \\ there";
    ProxyGroup members = group(1, "G");
    // "AB" begins with the name being renamed, so replacing by substring would turn it into "BB".
    // The odd name holds quotes and backslashes, which are escaped in the stored JSON and would be
    // missed by a search for the plain name.
    members.proxies = std::vector<std::string>{"A", "AB", odd};
    ProxyGroup other = group(4, "H");
    other.proxies = std::vector<std::string>{"A"};
    // The groups come back in the order given here, so stored[0] is "G", stored[1] is "A" and
    // stored[2] is the odd name. The renames below rely on that.
    database.setProfileCustomData(7, {members, group(2, "A"), group(3, odd)}, {}).waitForFinished();
    database.setProfileCustomData(8, {other}, {}).waitForFinished();
    auto& rules = database.rulesDao();
    // All three rules target "A" but differ in profile or kind of link; only rule 1, a custom rule
    // of profile 7, should follow the rename.
    rules.putProfileCustomRule(7, rule(1, "A")).waitForFinished();
    rules.putProfileAddedRule(7, rule(2, "A")).waitForFinished();
    rules.putProfileCustomRule(8, rule(3, "A")).waitForFinished();

    auto& groups = database.proxyGroupsDao();
    const auto stored = groups.query(7).get().result();
    ASSERT_EQ(stored.size(), 3u);
    // Takes the group by value and saves its name before overwriting it, as putRenamed needs the
    // old name to find the targets and members that refer to it.
    const auto rename = [&](ProxyGroup renamed, const std::string& name) {
        const std::string oldName = renamed.name;
        renamed.name = name;
        groups.putRenamed(7, renamed, oldName).waitForFinished();
    };
    rename(stored[1], "B");
    rename(stored[2], "plain");

    // Only profile 7's custom rules follow; its added rule and profile 8 keep "A".
    EXPECT_EQ(
        scalar("SELECT group_concat(rule_target, ',') FROM (SELECT rule_target FROM rules ORDER BY id)"),
        "B,A,A");
    const auto renamed = groups.query(7).get().result();
    ASSERT_EQ(renamed.size(), 3u);
    // After both renames the list {A, AB, odd} reads {B, AB, plain}: each exact member changed and
    // kept its place.
    EXPECT_EQ(*renamed[0].proxies, (std::vector<std::string>{"B", "AB", "plain"}));
    EXPECT_EQ(renamed[1].name, "B");
    EXPECT_EQ(renamed[2].name, "plain");
    EXPECT_EQ(*groups.query(8).get().result()[0].proxies, std::vector<std::string>{"A"});
}

TEST_F(DaoTest, GroupsSortKeyedFirstAndKeepNullVersusEmptyLists) {
    ProxyGroup none = group(1, "none");
    ProxyGroup empty = group(2, "empty");
    empty.proxies = std::vector<std::string>{};
    database.proxyGroupsDao().order(7, "a1", empty).waitForFinished();
    // Written without order(), so this group has no order key. SQLite sorts NULL first by default,
    // yet it must come last here, behind "a0" and "a1". Capturing by reference works because the
    // statement waits for the write before the locals can go away.
    database.write<void>([&](SqliteConnection& c, TableUpdates& u) { upsert(c, u, toChangeSet(none, 7)); })
        .waitForFinished();
    database.proxyGroupsDao().order(7, "a0", group(3, "first")).waitForFinished();
    const auto groups = database.proxyGroupsDao().query(7).get().result();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "first");
    EXPECT_EQ(groups[1].name, "empty");
    EXPECT_EQ(groups[2].name, "none");
    // An empty list and no list are different values: the empty one is stored as "[]" and comes
    // back as an empty vector, the absent one as nullopt.
    EXPECT_EQ(groups[1].proxies, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    EXPECT_EQ(groups[2].proxies, std::nullopt);
    EXPECT_EQ(scalar("SELECT proxies FROM proxy_groups WHERE id = 2"), "[]");
}

TEST_F(DaoTest, DeletingAProfileTakesItsLinksGroupsAndOrphanRulesAlong) {
    database.profilesDao().putAll({profile(7), profile(8)}).waitForFinished();
    database.setProfileCustomData(7, {group(1, "G")}, {rule(10)}).waitForFinished();
    database.rulesDao().put(rule(42)).waitForFinished();
    // Gives profile 7 a link to a global rule, so the deletion has to remove that link and still
    // keep rule 42 itself.
    database.rulesDao().putDisabledLink(7, 42).waitForFinished();

    // Declared before the watch because the callback writes into it; it must outlive the
    // subscription.
    std::vector<std::size_t> groupEmissions;
    auto watch = database.proxyGroupsDao().query(7).watch(
        [&](const std::vector<ProxyGroup>& groups) { groupEmissions.push_back(groups.size()); });
    // Waits for the first emission before deleting. It makes back() valid below and lets a later
    // size of 0 be told from the starting state.
    ASSERT_TRUE(brisel::test::waitFor([&] { return !groupEmissions.empty(); }));

    // The watcher of the profile's groups sees them go with the profile.
    EXPECT_EQ(database.profilesDao().remove(7).result(), 1);
    EXPECT_TRUE(brisel::test::waitFor([&] { return groupEmissions.back() == 0u; }));
    // The custom and the disabled link of profile 7 are gone. Rule 10 lost its last link and went
    // too, while rule 42 is kept by its global link "42".
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM profile_rule_mapping"), "42");
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM rules"), "42");
}

TEST_F(DaoTest, IconHistoryIsCappedAndSearchedNewestFirst) {
    // A counter stands in for the clock, so the times grow with each reading and the order of
    // records does not hang on how fast the test runs.
    std::int64_t now = 1000;
    IconRecordsDao icons(&database, 3, [&] { return now++; });
    for (const char* url : {"https://a/ICON.png", "https://b/icon.svg", "https://c/x.png"}) {
        icons.put(url).waitForFinished();
    }
    // The record for a is the oldest and must stay so: had this call renewed its time, the next
    // put would evict b instead.
    icons.putIfAbsent("https://a/ICON.png").waitForFinished();  // already there: no new time
    icons.put("https://d/new.png").waitForFinished();           // evicts the oldest (a)
    auto all = icons.query("").result();
    std::vector<std::string> urls;
    for (const auto& r : all) urls.push_back(r.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://d/new.png", "https://c/x.png", "https://b/icon.svg"}));
    icons.put("https://b/icon.svg").waitForFinished();  // existing: moves to the front, evicts none
    EXPECT_EQ(icons.query("").result().size(), 3u);
    // The upper-case search finds "icon.svg", so matching ignores case. The record spelled
    // ICON.png was evicted earlier and cannot be the one found.
    EXPECT_EQ(icons.query("ICON").result().front().url, "https://b/icon.svg");
}

TEST_F(DaoTest, RestoreModes) {
    // Brings the tables back to one known local state before each restore: profiles 1 and 2,
    // script 50 used by profile 2, custom rule 20 and group 5 of profile 2, and global rule 30.
    auto seed = [&] {
        exec(
            "DELETE FROM profiles; DELETE FROM rules; DELETE FROM profile_rule_mapping; DELETE FROM "
            "proxy_groups; "
            "DELETE FROM scripts");
        Profile local = profile(2);
        local.scriptId = 50;
        Script localScript;
        localScript.id = 50;
        localScript.label = "local";
        database.profilesDao().putAll({profile(1), local}).waitForFinished();
        database.scriptsDao().put(localScript).waitForFinished();
        database.setProfileCustomData(2, {group(5, "LocalGroup")}, {rule(20)}).waitForFinished();
        database.rulesDao().put(rule(30)).waitForFinished();  // a local global rule
    };
    // Only the rule id is set, so this is a global link, stored under the bare id "10".
    ProfileRuleLink link;
    link.ruleId = 10;

    // Compatible: the backup's profile 1 is updated, local profile 2 keeps
    // its script, custom rules and groups; local global rules are replaced.
    seed();
    ProxyGroup backupGroup = group(6, "BackupGroup");
    backupGroup.profileId = 1;
    // Rule 30 disappears because the backup's global rule 10 takes its place; rule 20 stays
    // because profile 2 still links to it. Group 6 joins local group 5.
    database.restore({profile(1)}, {}, {rule(10)}, {link}, {backupGroup}).waitForFinished();
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM (SELECT id FROM profiles ORDER BY id)"), "1,2");
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM scripts"), "50");
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM (SELECT id FROM rules ORDER BY id)"), "10,20");
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM (SELECT id FROM proxy_groups ORDER BY id)"), "5,6");
    EXPECT_EQ(scalar("SELECT group_concat(id, ' ') FROM (SELECT id FROM profile_rule_mapping ORDER BY id)"),
              "10 2_20_custom");

    // Override: exactly the backup.
    seed();
    // The last argument selects override mode. Profile 2 and all that hung on it go, leaving
    // profile 1, rule 10 and no scripts or groups.
    database.restore({profile(1)}, {}, {rule(10)}, {link}, {}, true).waitForFinished();
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM profiles"), "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM scripts"), "0");
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM rules"), "10");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM proxy_groups"), "0");

    // Groups alone restore nothing.
    seed();
    database.restore({}, {}, {}, {}, {group(9, "X")}).waitForFinished();
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM proxy_groups"), "5");
}

// Work that a thread waits on before the worker has reached it still runs on
// the worker, after the work queued before it: the connection is the
// worker's alone. (Qt runs a waited-on QtConcurrent task that has not
// started on the waiting thread.) While the worker is held, the waited-on
// read must not finish; it is given two seconds to show that it does not.
TEST(DatabaseWorkerTest, WorkWaitedOnBeforeItStartsRunsOnTheWorkerInOrder) {
    QTemporaryDir dir;
    Database database{{dir.path().toStdString()}};
    // Asks the database for its worker's identity first, to compare with the thread that runs the
    // second read.
    QThread* worker =
        database.read<QThread*>([](SqliteConnection&) { return QThread::currentThread(); }).result();

    // Holds the first read, and with it the worker, until the main thread counts down.
    std::latch release(1);
    std::atomic<bool> firstDone{false};
    auto first = database.read<int>([&](SqliteConnection&) {
        release.wait();
        firstDone = true;
        return 1;
    });
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<bool> afterFirst{false};
    auto second = database.read<int>([&](SqliteConnection&) {
        ranOn = QThread::currentThread();
        afterFirst = firstDone.load();
        return 2;
    });
    // The wait needs a thread of its own: if the main thread waited here, it could never open the
    // latch and the test would hang.
    std::thread waiter([&] { second.waitForFinished(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!second.isFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Expects rather than asserts, because the test must go on after a failure: returning here
    // would leave the worker held and destroy a thread that has not been joined, which ends the
    // program.
    EXPECT_FALSE(second.isFinished()) << "the read waited on ran while the worker was held";
    release.count_down();
    waiter.join();
    EXPECT_EQ(first.result(), 1);
    EXPECT_EQ(second.result(), 2);
    EXPECT_EQ(ranOn.load(), worker);
    EXPECT_TRUE(afterFirst.load());
}
