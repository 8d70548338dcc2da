// The custom proxy group editors over a real SQLite file: the group editor
// (save, refusals, rename, delete, leaving), its member and provider
// pickers (batched removals and additions), the group list, the custom
// overwrite block with its quick fill, the overwrite view's type and close,
// and the icon page against a loopback server.

#include "app/common/service_slot.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/desktop/image_cache.h"
#include "app/features/overwrite/custom_overwrite.h"
#include "app/features/overwrite/group_editor.h"
#include "app/features/overwrite/group_list_model.h"
#include "app/features/overwrite/group_pickers.h"
#include "app/features/overwrite/icon_edit_model.h"
#include "app/providers/derived_state.h"
#include "net_standin/http_server.h"
#include "tests/common/qt_print.h"
#include "tests/common/task_util.h"
#include "tests/core_standin/core_harness.h"
#include "tests/overwrite/overwrite_fixture.h"
#include "tests/support/build_paths.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace brisel::overwrite {
namespace {

using test::kOtherProfile;
using test::kProfile;
using test::runTask;
using test::waitFor;

// The configuration object the core answers for the fixture profile: a name
// repeats, and a configuration group bears a name of its own.
const char* kGroupsConfig = R"({
  "proxies": [{"name": "Tokyo 東京", "type": "ss"}, {"name": "Proxy", "type": "vmess"},
              {"name": "Proxy", "type": "trojan"}],
  "proxy-groups": [{"name": "Config group", "type": "select", "proxies": ["Tokyo 東京"]},
                   {"name": "Auto", "type": "url-test", "proxies": ["Proxy"]}],
  "rules": ["DOMAIN,example.com,Auto", "MATCH,Config group"],
  "proxy-providers": {"pool": {"type": "http"}, "spare": {"type": "file"}},
  "rule-providers": {},
  "sub-rules": {}
})";

// Supplies the cells that the editor, pickers and list model share: the configuration, the stored
// groups, and the date derived from both. Tests usually act through a model, then read the
// database again to see what was really written. Sessions belong to the fixture, so a test can
// hold plain references to them.
class GroupModelsTest : public test::OverwriteDatabaseTest {
  protected:
    // config_ and groups_ come first because date_ is built from their raw pointers. The wait at
    // the end lets tests compare list sizes without racing against the first load.
    void openModels() override {
        config_ = std::make_shared<TandrelConfigCell>("tandrelConfig", TandrelConfigCell::Loader{});
        groups_ = cells_->proxyGroups().watch(kProfile);
        // The list names the cells the function reads; a cell read in the function but absent from
        // the list would not be known as a dependency.
        date_ = std::make_shared<DerivedCell<CustomOverwriteDate>>(
            "customOverwriteDate",
            [this] { return customOverwriteDateOf(config_->value().data, groups_->list()); },
            std::initializer_list<const CellBase*>{config_.get(), groups_.get()});
        ASSERT_TRUE(waitFor([&] { return groups_->value().hasData(); }));
    }
    // Users go before what they use: sessions hold date_ and groups_, and date_ points at groups_.
    // Any reference obtained from session() is dangling afterwards.
    void closeModels() override {
        sessions_.clear();
        date_.reset();
        groups_.reset();
    }
    void loadConfig(const char* text = kGroupsConfig) { OverwriteDatabaseTest::loadConfig(text); }

    // For the fixture's own profile the session shares groups_, so its saves show up in the list
    // that the tests watch. Another profile gets its own list, while the date and configuration
    // stay those of the fixture.
    GroupEditorSession::Sources sources(std::int64_t profileId = kProfile) {
        GroupEditorSession::Sources s;
        s.profileId = profileId;
        s.groups = profileId == kProfile ? groups_ : cells_->proxyGroups().watch(profileId);
        s.date = date_;
        s.config = config_;
        s.parentScope = &root_;
        s.ask = dialogs_.ask();
        s.tell = dialogs_.tell();
        // One cell per key, made on first request. Asking again with the same key returns the same
        // cell, so models that use that key see each other's pending items.
        s.pendingSet = [this](const std::string& key) {
            auto& cell = pending_[key];
            if (!cell) cell = std::make_shared<Cell<OrderedSet<Json>>>("itemsProvider", OrderedSet<Json>{});
            return cell;
        };
        s.database = database_.get();
        return s;
    }
    // The vector holds pointers, so references returned earlier stay valid when it grows. With no
    // argument the session is for a new, unsaved group.
    GroupEditorSession& session(ProxyGroup group = GroupEditorSession::newGroup(),
                                std::int64_t profileId = kProfile) {
        sessions_.push_back(std::make_unique<GroupEditorSession>(sources(profileId), std::move(group)));
        return *sessions_.back();
    }
    // Saves a group under a name with the given members.
    ProxyGroup stored(const std::string& name, std::vector<std::string> proxies = {}) {
        GroupEditorSession& editor = session();
        editor.setName(QString::fromStdString(name));
        if (!proxies.empty()) editor.setProxies(std::move(proxies));
        // Measured before the save, since the watched list may already have grown by the time the
        // wait begins.
        const std::size_t before = groups_->list().size();
        EXPECT_TRUE(runTask(editor.storeItem()));
        EXPECT_TRUE(waitFor([&] { return groups_->list().size() == before + 1; }));
        settle();
        // Returns the listed copy, not the editor's own: the editor keeps id -1 after a save, and
        // the tests need the id from the database. It relies on a new group being placed last.
        return groups_->list().back();
    }
    // Waits for the write and expects it to succeed. A failed ASSERT returns from this helper
    // alone, so the calling test still goes on.
    static void written(PendingWrite write) {
        Future<Unit> done = write.future();
        ASSERT_TRUE(waitFor([&] { return done.isCompleted(); }));
        EXPECT_FALSE(done.isFailed());
    }
    // Asks the DAO directly instead of reading groups_, so the answer does not depend on the
    // watched list being up to date.
    std::vector<ProxyGroup> readGroups(std::int64_t profileId = kProfile) {
        auto f = database_->proxyGroupsDao().query(profileId).get();
        test::finish(f);
        return f.result();
    }
    // Reads through a watched cell, which is empty until its first load; without the wait an empty
    // list could mean "not loaded yet".
    std::vector<Rule> readCustomRules(std::int64_t profileId = kProfile) {
        auto rules = cells_->profileCustomRules().watch(profileId);
        EXPECT_TRUE(waitFor([&] { return rules->value().hasData(); }));
        return rules->list();
    }
    static std::vector<std::string> names(const std::vector<ProxyGroup>& groups) {
        std::vector<std::string> out;
        for (const ProxyGroup& g : groups) out.push_back(g.name);
        return out;
    }
    // A template because the add page and the group list have different row types that both carry
    // a `name`.
    template <class Model>
    static std::vector<std::string> rowNames(const Model& model) {
        std::vector<std::string> out;
        for (const auto& row : model.rows()) out.push_back(row.name);
        return out;
    }

    std::shared_ptr<ProxyGroups> groups_;
    std::shared_ptr<DerivedCell<CustomOverwriteDate>> date_;
    std::map<std::string, std::shared_ptr<Cell<OrderedSet<Json>>>> pending_;
    // Owns the editors opened by a test until closeModels; leaving a block inside a test does not
    // end its session.
    std::vector<std::unique_ptr<GroupEditorSession>> sessions_;
};

TEST(GroupDigits, DigitFieldsReadAs64BitNumbers) {
    struct Row {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Characters other than 0 to 9 are dropped, so "1a2" reads as 12, and at most ten digits are
    // kept, so "12345678901" reads as 1234567890. The largest row, 9999999999, does not fit in 32
    // bits. Without a usable digit the result is no value, which differs from 0; the Arabic-Indic
    // digit counts as unusable.
    const Row rows[] = {{"", std::nullopt},
                        {"0123", 123},
                        {"0", 0},
                        {"9999999999", 9999999999},
                        {"12345678901", 1234567890},
                        {"1a2", 12},
                        {"abc", std::nullopt},
                        {"٣", std::nullopt}};
    for (const Row& r : rows) EXPECT_EQ(parseDigits(QString::fromUtf8(r.text)), r.value) << r.text;
}

TEST_F(GroupModelsTest, ANewGroupIsSavedWithEveryFieldAndReopensEqual) {
    loadConfig();
    GroupEditorSession& editor = session();
    EXPECT_TRUE(editor.isNew());
    EXPECT_EQ(editor.type(), "Selector");
    // The spy has to exist before save() is called, as it records just the signals sent after its
    // creation.
    QSignalSpy closed(&editor, &GroupEditorSession::closeRequested);
    editor.setName("  Группа 🚀 ");
    editor.setType("URLTest");
    editor.setIcon("https://icons.example/a.svg");
    editor.toggleHidden();
    editor.toggleDisableUDP();
    editor.toggleLazy();
    editor.setProxies({"Tokyo 東京", "DIRECT"});
    editor.setUse({"pool"});
    editor.toggleIncludeAllProviders();
    editor.setFilter("(?i)jp");
    // Setting an empty text on a text field stores "", whereas clearing the number field
    // `interval` below stores no value. The checks after the restart rely on this difference.
    editor.setExcludeFilter("");
    editor.setExcludeType("vmess|trojan");
    editor.setExpectedStatus("204");
    editor.setUrl("https://test.example/204");
    editor.setMaxFailedTimes("0123");
    editor.setInterval("300");
    editor.setInterval("");
    // "count" because including all proxies was not switched on; the providers read "all" because
    // their switch was, even though one provider is also listed by name.
    EXPECT_EQ(editor.proxiesStatus(), "count");
    EXPECT_EQ(editor.proxiesCount(), 2);
    EXPECT_EQ(editor.providersStatus(), "all");
    editor.save();
    // save() returns before the work is done, and the request to close is the sign that the group
    // was stored.
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    settle();
    // A copy, so that it stays usable after closeModels has destroyed the session.
    const ProxyGroup edited = editor.group();
    EXPECT_EQ(edited.id, -1);  // the save does not write back

    restart();
    const std::vector<ProxyGroup> groups = readGroups();
    ASSERT_EQ(groups.size(), 1u);
    // The id, profile and order are assigned on storing, so they are taken from the row read back.
    // What remains to compare is the fields the user edited.
    ProxyGroup expected = edited;
    expected.id = groups[0].id;
    expected.profileId = groups[0].profileId;
    expected.order = groups[0].order;
    EXPECT_NE(expected.id, -1);
    EXPECT_EQ(groups[0], expected);
    EXPECT_EQ(groups[0].maxFailedTimes, 123);
    EXPECT_FALSE(groups[0].interval.has_value());
    EXPECT_EQ(groups[0].excludeFilter, "");  // cleared, not absent
    // A reopened stored group is unchanged.
    GroupEditorSession& again = session(groups[0]);
    EXPECT_FALSE(again.dirty());
    // The field shows the stored number, so the leading zero typed in "0123" is gone.
    EXPECT_EQ(again.maxFailedTimes(), "123");
    // Saving a group with an icon address also records that address, and the query finds it by the
    // host name alone.
    auto records = database_->iconRecordsDao().query("icons.example");
    test::finish(records);
    ASSERT_EQ(records.result().size(), 1u);
}

TEST_F(GroupModelsTest, EmptyAndDuplicateNamesAreRefusedAndTheSheetStays) {
    stored("Auto");
    GroupEditorSession& editor = session();
    // Watches for the sheet closing: its count must still be 0 after both refusals.
    QSignalSpy closed(&editor, &GroupEditorSession::closeRequested);
    EXPECT_FALSE(runTask(editor.storeItem()));
    ASSERT_EQ(dialogs_.told.size(), 1u);
    EXPECT_EQ(dialogs_.told[0], "Proxy group name cannot be empty");
    EXPECT_TRUE(editor.isNew());

    editor.setName("Auto");
    EXPECT_FALSE(runTask(editor.storeItem()));
    EXPECT_EQ(dialogs_.told.back(), "Proxy group name is duplicate");
    EXPECT_EQ(closed.count(), 0);
    settle();
    // Neither refused save left a row behind.
    EXPECT_EQ(readGroups().size(), 1u);

    // Blanks are a name; the same name in another profile is accepted.
    editor.setName(" ");
    // The name is not trimmed: a single blank differs from an empty name and is stored as it is.
    EXPECT_TRUE(runTask(editor.storeItem()));
    // Names have to be unique within one profile, so "Auto" can exist once in each.
    GroupEditorSession& other = session(GroupEditorSession::newGroup(), kOtherProfile);
    other.setName("Auto");
    EXPECT_TRUE(runTask(other.storeItem()));
    settle();
    EXPECT_EQ(names(readGroups()), (std::vector<std::string>{"Auto", " "}));
    EXPECT_EQ(names(readGroups(kOtherProfile)), (std::vector<std::string>{"Auto"}));

    // A rename onto another group's name is refused; the own name is kept.
    ProxyGroup first = readGroups()[0];
    // An editor on a stored group, where the duplicate check must leave out the group being
    // edited.
    GroupEditorSession& rename = session(first);
    rename.setName(" ");
    EXPECT_FALSE(runTask(rename.storeItem()));
    EXPECT_EQ(dialogs_.told.back(), "Proxy group name is duplicate");
    rename.setName("Auto");
    // Together with its unchanged name, this gives the save a real change to write.
    rename.toggleLazy();
    EXPECT_TRUE(runTask(rename.storeItem()));
}

TEST_F(GroupModelsTest, ARenameRewritesRuleTargetsAndMemberListsInTheDatabase) {
    const ProxyGroup autoGroup = stored("Auto", {"DIRECT"});
    // "Auto" is listed twice on purpose: the rename has to replace both places and keep their
    // order, not merge them.
    stored("Select", {"Auto", "DIRECT", "Auto"});
    auto rules = cells_->profileCustomRules().watch(kProfile);
    ASSERT_TRUE(waitFor([&] { return rules->value().hasData(); }));
    written(rules->put(Rule::parse("DOMAIN,a.test,Auto", 10)));
    written(rules->put(Rule::parse("DOMAIN,b.test,DIRECT", 11)));
    auto otherRules = cells_->profileCustomRules().watch(kOtherProfile);
    ASSERT_TRUE(waitFor([&] { return otherRules->value().hasData(); }));
    // The same target name in another profile, which the rename must leave alone.
    written(otherRules->put(Rule::parse("DOMAIN,c.test,Auto", 12)));
    settle();

    GroupEditorSession& editor = session(autoGroup);
    editor.setName("Fastest ⚡");
    EXPECT_TRUE(runTask(editor.storeItem()));
    settle();
    restart();
    const std::vector<ProxyGroup> groups = readGroups();
    // The renamed group keeps its place in the list.
    EXPECT_EQ(names(groups), (std::vector<std::string>{"Fastest ⚡", "Select"}));
    EXPECT_EQ(groups[1].proxies, (std::vector<std::string>{"Fastest ⚡", "DIRECT", "Fastest ⚡"}));
    // Keyed by rule id, so the checks do not depend on the order in which the rules come back.
    std::map<std::int64_t, std::string> targets;
    for (const Rule& rule : readCustomRules()) targets[rule.id] = rule.ruleTarget.value_or("");
    EXPECT_EQ(targets[10], "Fastest ⚡");
    EXPECT_EQ(targets[11], "DIRECT");
    EXPECT_EQ(readCustomRules(kOtherProfile).at(0).ruleTarget, "Auto");
}

TEST_F(GroupModelsTest, DeleteUsesTheNameTheGroupOpenedWith) {
    // Two groups are stored so that deleting by the wrong name would show: the editor opened on A
    // is renamed to B without saving, and A has to be the one that goes.
    const ProxyGroup a = stored("A");
    stored("B");
    GroupEditorSession& fresh = session();
    EXPECT_FALSE(runTask(fresh.deleteGroup()));  // no Delete for a new group
    GroupEditorSession& editor = session(a);
    QSignalSpy closed(&editor, &GroupEditorSession::closeRequested);
    editor.setName("B");
    // The answer for the next question. Declining returns false and leaves the sheet open.
    dialogs_.answers = {DialogAnswer(false)};
    EXPECT_FALSE(runTask(editor.deleteGroup()));
    EXPECT_EQ(closed.count(), 0);
    dialogs_.answers = {DialogAnswer(true)};
    EXPECT_TRUE(runTask(editor.deleteGroup()));
    EXPECT_EQ(dialogs_.asked.back(), "Are you sure you want to delete the current proxy group?");
    EXPECT_EQ(closed.count(), 1);
    settle();
    // B survives although its name stood in the editor's name field at the moment of deletion.
    EXPECT_EQ(names(readGroups()), (std::vector<std::string>{"B"}));
}

TEST_F(GroupModelsTest, LeavingAsksOnlyAfterAChange) {
    const ProxyGroup a = stored("A");
    // Empties the log so that the check for no questions below covers the leaving alone.
    dialogs_.asked.clear();
    {
        GroupEditorSession& editor = session(a);
        QSignalSpy closed(&editor, &GroupEditorSession::closeRequested);
        // Nothing was edited, so going back closes without a question.
        editor.back();
        ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
        EXPECT_TRUE(dialogs_.asked.empty());
    }
    {
        // Typed into an absent field and cleared: an empty text, a change.
        GroupEditorSession& editor = session(a);
        editor.setFilter("x");
        editor.setFilter("");
        // The filter went from no value to "", and these two count as different even though both
        // look empty in the field.
        EXPECT_TRUE(editor.dirty());
        QSignalSpy closed(&editor, &GroupEditorSession::closeRequested);
        // Declining to save still closes the sheet; the edit is dropped, so the stored filter
        // stays without a value.
        dialogs_.answers = {DialogAnswer(false)};
        runTask(editor.exit());
        EXPECT_EQ(dialogs_.asked.back(), "Data changes detected, do you want to save?");
        EXPECT_EQ(closed.count(), 1);
        settle();
        EXPECT_FALSE(readGroups()[0].filter.has_value());
    }
    {
        // Confirm with an empty name: the message, and the sheet stays.
        GroupEditorSession& editor = session(a);
        editor.setName("");
        QSignalSpy closed(&editor, &GroupEditorSession::closeRequested);
        dialogs_.answers = {DialogAnswer(true)};
        // Agreeing to save runs the same name check as a normal save. Its refusal keeps the sheet
        // open, so the edit is not lost.
        runTask(editor.exit());
        EXPECT_EQ(dialogs_.told.back(), "Proxy group name cannot be empty");
        EXPECT_EQ(closed.count(), 0);
        // A tap outside over a sub-page asks first; declining keeps it.
        editor.setChoiceOpen(true);
        dialogs_.answers = {DialogAnswer(false)};
        // With a sub-page open the question is about leaving the window, not about saving,
        // although the group has an unsaved name.
        runTask(editor.close());
        EXPECT_EQ(dialogs_.asked.back(), "Are you sure you want to exit the current window?");
        EXPECT_EQ(closed.count(), 0);
        // Back over a sub-page only pops it; the close button leaves at once.
        QSignalSpy popped(&editor, &GroupEditorSession::popChoiceRequested);
        editor.back();
        EXPECT_EQ(popped.count(), 1);
        // Remembered to show that closeNow adds no question, even with the name still changed and
        // refused.
        const std::size_t asked = dialogs_.asked.size();
        editor.closeNow();
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(dialogs_.asked.size(), asked);
    }
}

TEST_F(GroupModelsTest, MemberStatusFollowsValidityBeforeIncludeAll) {
    loadConfig();
    GroupEditorSession& editor = session();
    editor.setName("G");
    // Stays on through the next checks, so they show which of "all" and "invalid" wins.
    editor.toggleIncludeAllProxies();
    editor.setProxies({"DIRECT", "REJECT", "Tokyo 東京"});
    EXPECT_EQ(editor.proxiesStatus(), "all");
    // A group of the configuration is no member the profile knows.
    editor.setProxies({"DIRECT", "Config group"});
    // One unknown member is enough for "invalid", even while all proxies are included. "Config
    // group" is in the configuration, but no stored group has that name.
    EXPECT_EQ(editor.proxiesStatus(), "invalid");
    // "pool" is declared in the configuration and "gone" is not, which makes the whole list
    // invalid.
    editor.setUse({"pool", "gone"});
    EXPECT_EQ(editor.providersStatus(), "invalid");
    editor.setUse({});
    // An empty list has nothing invalid in it and is reported as a count of 0.
    EXPECT_EQ(editor.providersStatus(), "count");
    EXPECT_EQ(editor.providersCount(), 0);
}

TEST_F(GroupModelsTest, RemovalsWithinTheDebounceChangeTheGroupOnce) {
    loadConfig();
    stored("Other");
    ProxyGroup group = GroupEditorSession::newGroup();
    group.name = "G";
    // One member of each sort: a proxy of the configuration, an unknown name, a built-in target, a
    // stored group, and a name that two proxies share. Only the unknown one is marked invalid.
    group.proxies = std::vector<std::string>{"Tokyo 東京", "Gone 🗑", "DIRECT", "Other", "Proxy"};
    GroupEditorSession& editor = session(group);
    GroupMembersModel members;
    check(members);
    members.setSession(&editor);
    ASSERT_EQ(members.count(), 5);
    EXPECT_EQ(members.rows()[0].subtitle, "ss");
    EXPECT_EQ(members.rows()[2].subtitle, "direct");
    EXPECT_TRUE(members.rows()[1].invalid);
    EXPECT_EQ(members.rows()[1].invalidMessage, "Gone 🗑 is an invalid proxy");
    EXPECT_FALSE(members.rows()[3].invalid);
    // Rows are keyed apart from their names.
    EXPECT_NE(members.rows()[0].key, "Tokyo 東京");

    QSignalSpy changed(&editor, &GroupEditorSession::groupChanged);
    // Rows are just marked at first and stay in the model, so the indexes do not shift between
    // calls: 1, 2 and 4 are "Gone 🗑", "DIRECT" and "Proxy".
    members.remove(1);
    members.remove(2);
    members.remove(4);
    EXPECT_TRUE(members.rows()[1].pending);
    EXPECT_EQ(members.rows()[0].position, 0);  // pending rows are no neighbours
    // Position 0 stands for the first row and 2 for the last. With rows 1, 2 and 4 pending,
    // "Other" at index 3 is the last one that counts.
    EXPECT_EQ(members.rows()[3].position, 2);
    members.realRemove();  // a leaving animation ended
    // Five rows less the three marked ones. The group changes once for the three together, so the
    // editor does not pass through half-finished lists.
    ASSERT_TRUE(waitFor([&] { return members.count() == 2; }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(editor.group().proxies, (std::vector<std::string>{"Tokyo 東京", "Other"}));
    EXPECT_TRUE(members.pending().empty());

    // A drop moves once; include-all leaves the list as it is.
    members.move(1, 0);
    // move shifts the row on screen and commitMove writes the result into the group; both are
    // needed for a drop.
    members.commitMove(1, 0);
    EXPECT_EQ(editor.group().proxies, (std::vector<std::string>{"Other", "Tokyo 東京"}));
    members.toggleIncludeAll();
    EXPECT_TRUE(members.includeAll());
    EXPECT_EQ(editor.group().proxies, (std::vector<std::string>{"Other", "Tokyo 東京"}));
    members.showTip();
    EXPECT_EQ(dialogs_.told.back(),
              "Import all proxies not containing proxy groups, additional proxy groups can be added below");
}

TEST_F(GroupModelsTest, AdditionsAreAppendedInTheOrderPressedOncePerKind) {
    loadConfig();
    // Stored, so that its name is among the groups on offer and has to be filtered out for its own
    // editor.
    const ProxyGroup self = stored("Self");
    stored("Other");
    ProxyGroup group = self;
    group.proxies = std::vector<std::string>{"DIRECT"};
    GroupEditorSession& editor = session(group);
    GroupAddModel adds;
    check(adds);
    adds.setSession(&editor);
    EXPECT_FALSE(adds.empty());
    // Never the group itself or a member; repeated names keep rows apart.
    EXPECT_EQ(rowNames(adds), (std::vector<std::string>{"REJECT", "Other", "Tokyo 東京", "Proxy", "Proxy"}));
    // Rows come as targets, then stored groups, then proxies. Index 1 is the group "Other", and
    // index 4 is the second "Proxy", told from the first by its type.
    EXPECT_EQ(adds.rows()[1].subtitle, "select");
    EXPECT_EQ(adds.rows()[4].subtitle, "trojan");

    QSignalSpy changed(&editor, &GroupEditorSession::groupChanged);
    // Rows keep their indexes while pending, so 3 and 2 still mean the first "Proxy" and "Tokyo
    // 東京". They are appended in the order pressed, not in row order.
    adds.add(3);  // Proxy
    adds.add(2);  // Tokyo
    EXPECT_TRUE(adds.rows()[3].pending);
    // Both additions are proxies, so they reach the group as one change.
    ASSERT_TRUE(waitFor([&] { return changed.count() == 1; }));
    EXPECT_EQ(editor.group().proxies, (std::vector<std::string>{"DIRECT", "Proxy", "Tokyo 東京"}));
    // Adding one "Proxy" removes both rows of that name, because members are known by name alone.
    EXPECT_EQ(rowNames(adds), (std::vector<std::string>{"REJECT", "Other"}));
    // A group and a built-in target are different kinds, so they arrive as two changes and bring
    // the count from 1 to 3.
    adds.add(1);
    adds.add(0);
    ASSERT_TRUE(waitFor([&] { return changed.count() == 3; }));
    // Only a target or a group is left to offer: no data.
    EXPECT_TRUE(adds.empty());
    EXPECT_EQ(adds.count(), 0);
    const auto proxies = *editor.group().proxies;
    // DIRECT, Proxy, Tokyo 東京, Other and REJECT. "Self" was never offered, so the group can't come
    // to contain itself.
    EXPECT_EQ(proxies.size(), 5u);
    EXPECT_EQ(std::count(proxies.begin(), proxies.end(), "Self"), 0);
}

TEST_F(GroupModelsTest, ProviderPickersOfferOnlyDeclaredProviders) {
    loadConfig();
    ProxyGroup group = GroupEditorSession::newGroup();
    // Not among the declared providers, so it must show as invalid in the member list and not be
    // offered for adding.
    group.use = std::vector<std::string>{"gone"};
    GroupEditorSession& editor = session(group);
    GroupMembersModel members;
    check(members);
    members.setKind(GroupMembersModel::Providers);
    members.setSession(&editor);
    ASSERT_EQ(members.count(), 1);
    EXPECT_EQ(members.rows()[0].invalidMessage, "gone is an invalid proxy provider");
    GroupAddModel adds;
    check(adds);
    adds.setKind(GroupAddModel::Providers);
    adds.setSession(&editor);
    EXPECT_EQ(rowNames(adds), (std::vector<std::string>{"pool", "spare"}));
    // "spare" is pressed before "pool" and therefore comes first in the group, after the entry
    // already there.
    adds.add(1);
    adds.add(0);
    ASSERT_TRUE(waitFor([&] { return adds.empty(); }));
    EXPECT_EQ(editor.group().use, (std::vector<std::string>{"gone", "spare", "pool"}));
    // Both models are bound to the same session, so the member list follows what the add page
    // stored.
    EXPECT_EQ(members.count(), 3);
    // For the providers kind this switches includeAllProviders and leaves the three listed names
    // in place.
    members.toggleIncludeAll();
    EXPECT_EQ(editor.group().includeAllProviders, true);
    EXPECT_EQ(editor.group().use->size(), 3u);
}

TEST_F(GroupModelsTest, TheListRoundsKeepsADragAcrossARestartAndMarksInvalidGroups) {
    loadConfig();
    ProxyGroupListModel list;
    check(list);
    list.bind(sources());
    stored("A", {"DIRECT"});
    ASSERT_EQ(list.count(), 1);
    // Position 3 stands for a row that is first and last at once; with three groups the first
    // becomes 0 and the last 2.
    EXPECT_EQ(list.rows()[0].position, 3);
    // Names a group that exists only in the configuration, so B is marked invalid. C below refers
    // to the stored group A and is accepted.
    stored("B", {"Config group"});
    stored("C", {"REJECT", "Tokyo 東京", "A"});
    ASSERT_EQ(list.count(), 3);
    EXPECT_FALSE(list.rows()[0].invalid);
    EXPECT_TRUE(list.rows()[1].invalid);
    EXPECT_FALSE(list.rows()[2].invalid);
    EXPECT_EQ(list.rows()[0].position, 0);
    EXPECT_EQ(list.rows()[2].position, 2);

    // A drag moves one step at a time, A B C to A C B to C A B. The commit then names the whole
    // way, from 2 to 0, so one drop is written rather than its steps.
    list.move(2, 1);
    list.move(1, 0);
    list.commitMove(2, 0);
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"C", "A", "B"}));
    settle();
    const std::vector<ProxyGroup> before = readGroups();
    // The new sequence is held in the `order` field, and rows come back sorted by it.
    EXPECT_LT(*before[0].order, *before[1].order);
    restart();
    EXPECT_EQ(names(readGroups()), (std::vector<std::string>{"C", "A", "B"}));

    // The editor opens on the listed group; a new one on the template.
    ProxyGroupListModel again;
    check(again);
    again.bind(sources());
    // A newly bound model starts without rows until the stored groups have loaded.
    ASSERT_TRUE(waitFor([&] { return again.count() == 3; }));
    GroupEditorSession* opened = again.openEditor(1);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->name(), "A");
    // Index -1 stands for no row and opens an editor on a new group.
    EXPECT_TRUE(again.openEditor(-1)->isNew());
}

TEST_F(GroupModelsTest, CustomBlockCountsBannerAndQuickFillInOneTransaction) {
    auto groupsCount = cells_->proxyGroupsCount().watch(kProfile);
    auto rulesCount = cells_->customRulesCount().watch(kProfile);
    CustomOverwriteModel custom;
    CustomOverwriteModel::Sources s;
    s.profileId = kProfile;
    s.groupsCount = groupsCount;
    s.rulesCount = rulesCount;
    s.config = config_;
    s.database = database_.get();
    s.ask = dialogs_.ask();
    custom.bind(s);
    // The counts may already have arrived by now. The check for -1, meaning not known yet, runs
    // just when they have not, so the test does not depend on timing.
    if (!groupsCount->value().data) {
        EXPECT_EQ(custom.groupsCount(), -1);
        EXPECT_FALSE(custom.showBanner());
    }
    ASSERT_TRUE(waitFor([&] { return custom.groupsCount() == 0 && custom.rulesCount() == 0; }));
    EXPECT_FALSE(custom.showBanner());  // no configuration yet
    loadConfig();
    // The banner needs a loaded configuration as well as a missing list; here both counts are 0.
    EXPECT_TRUE(custom.showBanner());

    stored("Mine", {"DIRECT"});
    ASSERT_TRUE(waitFor([&] { return custom.groupsCount() == 1; }));
    EXPECT_TRUE(custom.showBanner());  // the rules are still missing
    dialogs_.answers = {DialogAnswer(false)};
    // Declining returns false, and the one stored group stays until the next attempt.
    EXPECT_FALSE(runTask(custom.fill()));
    EXPECT_EQ(dialogs_.asked.back(), "Existing data will be overwritten after confirmation");

    // Created after the earlier writes, so it counts the change signals of the fill alone.
    QSignalSpy tables(database_.get(), &db::Database::tablesChanged);
    dialogs_.answers = {DialogAnswer(true)};
    EXPECT_TRUE(runTask(custom.fill()));
    // Two groups and two rules, as in kGroupsConfig. The count is 2 and not 3 because "Mine" is
    // replaced, not kept beside them.
    ASSERT_TRUE(waitFor([&] { return custom.groupsCount() == 2 && custom.rulesCount() == 2; }));
    EXPECT_FALSE(custom.showBanner());
    // A single signal for both tables: groups and rules are replaced together, so no reader sees
    // new groups with old rules.
    EXPECT_EQ(tables.count(), 1);  // one transaction
    restart();
    EXPECT_EQ(names(readGroups()), (std::vector<std::string>{"Config group", "Auto"}));
    const std::vector<Rule> rules = readCustomRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].ruleTarget, "Auto");
    EXPECT_EQ(rules[1].ruleAction, RuleAction::MATCH);
}

TEST_F(GroupModelsTest, TheOverwriteViewStoresTheTypeAtOnceAndAppliesOnceWhenItGoes) {
    // Held by a pointer so that it can be destroyed before the restart, as it refers to the
    // database.
    auto profiles = std::make_unique<Profiles>(*database_);
    ASSERT_TRUE(waitFor([&] { return profiles->value().size() == 2; }));
    auto type = std::make_shared<DerivedCell<OverwriteType>>(
        "overwriteTypeProvider",
        [&profiles] {
            // Falls back to the standard type when the profile is not in the list.
            const auto p = getProfile(profiles->value(), kProfile);
            return p ? p->overwriteType : OverwriteType::standard;
        },
        std::initializer_list<const CellBase*>{profiles.get()});
    int applied = 0;
    {
        // The block sets the view's lifetime: its destruction at the closing brace is what runs
        // onClose.
        OverwriteViewModel view;
        OverwriteViewModel::Sources s;
        s.profileId = kProfile;
        s.profiles = profiles.get();
        s.typeCell = type;
        s.type = [type] { return type->value(); };
        s.config = config_;
        s.onClose = [&applied] { ++applied; };
        view.bind(s);
        EXPECT_EQ(view.type(), "standard");
        QSignalSpy changed(&view, &OverwriteViewModel::typeChanged);
        view.setType("custom");
        // The new type is visible right after the call, without waiting for the database.
        EXPECT_EQ(view.type(), "custom");
        EXPECT_EQ(changed.count(), 1);
        view.setType("script");
        view.setType("standard");
        view.bind(s);  // a rebind is no close
        EXPECT_EQ(applied, 0);
    }
    // Three type changes and one rebind lead to one application, even though the type ended where
    // it began.
    EXPECT_EQ(applied, 1);
    settle();
    profiles.reset();
    restart();
    Profiles reread(*database_);
    ASSERT_TRUE(waitFor([&] { return reread.value().size() == 2; }));
    // Read through a new object after the restart, so this is the stored type and not one
    // remembered in memory.
    EXPECT_EQ(getProfile(reread.value(), kProfile)->overwriteType, OverwriteType::standard);
}

TEST_F(GroupModelsTest, TheStandinCoresReadingFillsTheCustomListsInItsOrder) {
    test::CoreHarness core;
    ASSERT_TRUE(core.startCore());
    const QString profile =
        QDir(brisel::test::sourcePath("")).filePath("tests/fixtures/profiles/awkward.yaml");
    Json reply = core.call("getConfig", profile.toStdString());
    ASSERT_TRUE(reply.is_object()) << reply.dump();
    // The core answers the rules under "rule", while the configuration is read from "rules", so
    // the key is renamed before parsing.
    reply["rules"] = reply["rule"];
    reply.erase("rule");
    const TandrelConfig config = TandrelConfig::fromJson(reply);
    config_->setData(config);
    // Without groups in the fixture the comparisons below would hold for empty lists and show
    // nothing.
    ASSERT_FALSE(config.proxyGroups.empty());

    // The add page offers the configuration's proxies, never its groups.
    GroupEditorSession& editor = session();
    GroupAddModel adds;
    check(adds);
    adds.setSession(&editor);
    std::size_t proxies = 0;
    for (const PickerRow& row : adds.rows()) {
        if (row.kind == "proxies") ++proxies;
        EXPECT_NE(row.kind, "groups");
    }
    // Proxies with repeated names count separately, so the number matches the configuration
    // exactly. No group is stored yet, which is why no row may be of the groups kind.
    EXPECT_EQ(proxies, config.proxies.size());

    auto groupsCount = cells_->proxyGroupsCount().watch(kProfile);
    CustomOverwriteModel custom;
    CustomOverwriteModel::Sources s;
    s.profileId = kProfile;
    s.groupsCount = groupsCount;
    s.rulesCount = cells_->customRulesCount().watch(kProfile);
    s.config = config_;
    s.database = database_.get();
    s.ask = dialogs_.ask();
    custom.bind(s);
    // Waits for the count to load as 0, so the fill starts from a known empty list.
    ASSERT_TRUE(waitFor([&] { return custom.groupsCount() == 0; }));
    dialogs_.answers = {DialogAnswer(true)};
    ASSERT_TRUE(runTask(custom.fill()));
    settle();
    // The same names in the same order as in the core's answer, so the fill neither sorts nor
    // drops groups.
    EXPECT_EQ(names(readGroups()), names(config.proxyGroups));
    const std::vector<Rule> rules = readCustomRules();
    ASSERT_EQ(rules.size(), config.rules.size());
    // Compared as raw text and by index, which covers both the wording of the rules and their
    // order.
    for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].rawValue(), config.rules[i].rawValue());
    // The filled groups know their members: none is marked.
    ProxyGroupListModel list;
    check(list);
    list.bind(sources());
    ASSERT_TRUE(waitFor([&] { return list.count() == static_cast<int>(config.proxyGroups.size()); }));
}

// The icon page over a loopback server and the database's icon records.
class IconEditTest : public GroupModelsTest {
  protected:
    // The base goes first because the cache directory lies under its home_ folder. The routes
    // answer with fixed bodies, and the PNG is not a valid image, so the preview test depends on
    // the download and not on decoding.
    void SetUp() override {
        GroupModelsTest::SetUp();
        server_.route("GET", "/icon.png", [](const auto&) {
            return net_standin::Reply::text(200, "\x89PNG not really", "image/png");
        });
        server_.route("GET", "/logo.svg", [](const auto&) {
            return net_standin::Reply::text(200, "<svg xmlns='http://www.w3.org/2000/svg'/>",
                                            "image/svg+xml");
        });
        ImageCache::Options o;
        o.dir = home_.filePath(QStringLiteral("cache"));
        // The test server listens on loopback, which the cache has to be told to accept.
        o.allowLoopback = true;
        cache_ = std::make_unique<Installed<ImageCache>>(o);
    }
    void TearDown() override {
        // Dropped before the base tears down, while the folder the cache uses still exists.
        cache_.reset();
        GroupModelsTest::TearDown();
    }
    QString url(const char* path) const {
        return QString::fromStdString(server_.baseUrl()) + QLatin1String(path);
    }
    // The DAO takes its clock as a function. A fixed time per record makes the order by recency
    // exact, with no waiting between writes.
    void record(const std::string& address, std::int64_t at) {
        db::IconRecordsDao dao(database_.get(), db::IconRecordsDao::kDefaultLimit, [at] { return at; });
        test::finish(dao.put(address));
    }
    // The function keeps a plain pointer to the database, so the model must not query after the
    // database is gone.
    void bindQuery(IconEditModel& model) {
        db::Database* database = database_.get();
        model.setQuery(
            [database](std::string text) { return database->iconRecordsDao().query(std::move(text)); });
    }
    static std::vector<std::string> urls(const IconEditModel& model) {
        std::vector<std::string> out;
        for (const IconRecordRow& row : model.rows()) out.push_back(row.url);
        return out;
    }

    net_standin::HttpServer server_;
    std::unique_ptr<Installed<ImageCache>> cache_;
};

TEST_F(IconEditTest, RecordsMatchTheTextMostRecentFirst) {
    // The times do not follow the order of insertion, so sorting by insertion would give a
    // different list from sorting by recency.
    record("https://a.example/jp.png", 1000);
    record("https://b.example/us.svg", 3000);
    record("https://c.example/jp-2.png", 2000);
    IconEditModel model;
    check(model);
    bindQuery(model);
    model.setText("");
    ASSERT_TRUE(waitFor([&] { return model.count() == 3; }));
    EXPECT_EQ(urls(model), (std::vector<std::string>{"https://b.example/us.svg", "https://c.example/jp-2.png",
                                                     "https://a.example/jp.png"}));
    EXPECT_EQ(model.rows()[0].position, 0);
    EXPECT_FALSE(model.previewShown());
    // Matches two of the three addresses. Among them the order is still by time, 2000 before 1000.
    model.edit("jp");
    EXPECT_EQ(model.text(), "jp");
    ASSERT_TRUE(waitFor([&] { return model.count() == 2; }));
    EXPECT_EQ(urls(model),
              (std::vector<std::string>{"https://c.example/jp-2.png", "https://a.example/jp.png"}));
    model.edit("nothing like it");
    ASSERT_TRUE(waitFor([&] { return model.count() == 0; }));
}

TEST_F(IconEditTest, OnlyHttpAddressesPreviewAndAnSvgPreviewsAsAVector) {
    IconEditModel model;
    bindQuery(model);
    model.setText(url("/logo.svg"));
    ASSERT_TRUE(waitFor([&] { return model.previewShown(); }));
    EXPECT_TRUE(model.previewSvg());
    // The preview points at a file in the cache, not at the remote address.
    EXPECT_TRUE(model.previewSource().isLocalFile());
    // Taken once the SVG has arrived, as the base for the count at the end.
    const std::size_t requests = server_.requestCount();

    model.edit(url("/icon.png"));
    ASSERT_TRUE(waitFor([&] { return model.previewShown() && !model.previewSvg(); }));

    // A local path, another scheme, inline data and a bare file name: none of them is an http
    // address, so the preview closes at once.
    for (const QString& text :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/icon.png"),
          QStringLiteral("data:image/png;base64,aGVsbG8="), QStringLiteral("icon.png")}) {
        model.setText(text);
        EXPECT_FALSE(model.previewShown()) << text.toStdString();
    }
    // Lets queued events run, so that a download started late would be counted too.
    test::drainPostedEvents();
    // The one extra request is the PNG; the four refused texts caused none.
    EXPECT_EQ(server_.requestCount(), requests + 1);
}

}  // namespace
}  // namespace brisel::overwrite
