// The rule editors' models over a real SQLite file: the add-or-edit
// dialog, the three rule lists (order keys, selection, delete), the global
// rules' per-profile switches, and the custom rule editor with its choice
// pages over a parsed profile configuration.

#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"
#include "app/features/overwrite/editor_session.h"
#include "app/features/overwrite/global_rule_switches_model.h"
#include "app/features/overwrite/rule_choice_model.h"
#include "app/features/overwrite/rule_dialog_model.h"
#include "app/features/overwrite/rule_list_model.h"
#include "app/providers/derived_state.h"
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

namespace brisel::overwrite {
namespace {

using test::kOtherProfile;
using test::kProfile;
using test::runTask;
using test::waitFor;

// The configuration object the core answers for the fixture profile.
const char* kConfig = R"({
  "proxies": [{"name": "Tokyo 東京", "type": "ss"}, {"name": "Proxy", "type": "vmess"},
              {"name": "Proxy", "type": "trojan"}],
  "proxy-groups": [],
  "rules": ["DOMAIN,example.com,Proxy", "MATCH,Proxy"],
  "proxy-providers": {"pool": {"type": "http"}},
  "rule-providers": {"ads": {"type": "http"}, "cn": {"type": "file"}},
  "sub-rules": {"inner": ["DOMAIN,a.com,DIRECT"]}
})";

// Drives the rule lists, the add-or-edit dialog, the per-profile switches and the rule editor
// against rules stored in a real database. A change goes from a model to its cell and the file,
// then back through the cell's notification, so the tests use waitFor or settle() before judging
// stored state. The parsed configuration reaches the custom list and the editor through date_,
// which joins config_ with groups_. list() builds models that the fixture owns, and restart()
// destroys them, so a test must take what it needs beforehand and call list() again afterwards.
class RuleModelsTest : public test::OverwriteDatabaseTest {
  protected:
    // The base runs first because it creates config_, which date_ lists as its source. date_ holds
    // nothing of the database, so it stays usable across restart().
    void SetUp() override {
        OverwriteDatabaseTest::SetUp();
        date_ = std::make_shared<DerivedCell<CustomOverwriteDate>>(
            "customOverwriteDate", [this] { return customOverwriteDateOf(config_->value().data, groups_); },
            std::initializer_list<const CellBase*>{config_.get()});
    }
    // The base clears the testers before calling this and resets the cells after it. That order
    // keeps a tester from outliving its model and a model from outliving its cell. References
    // returned by list() dangle from here on.
    void closeModels() override { models_.clear(); }

    // This overload hides the base's loadConfig(const char*), so the call has to be qualified to
    // find it.
    void loadConfig() { OverwriteDatabaseTest::loadConfig(kConfig); }

    // The global rules are one cell for all profiles, so profileId has no effect for that kind;
    // the other two kinds watch a separate cell for each profile.
    std::shared_ptr<RuleList> cellOf(RuleListModel::Kind kind, std::int64_t profileId = kProfile) {
        switch (kind) {
            case RuleListModel::Global:
                return cells_->globalRules();
            case RuleListModel::ProfileAdded:
                return cells_->profileAddedRules().watch(profileId);
            case RuleListModel::ProfileCustom:
                return cells_->profileCustomRules().watch(profileId);
        }
        // Reached only by a value outside the three kinds, and gives a null pointer.
        return {};
    }

    // Builds a bound model with a Fatal model tester on it. The tester keeps the model's address,
    // which stays the same when the unique_ptr moves into models_ and when that vector grows, so
    // the returned reference also survives further calls to list().
    RuleListModel& list(RuleListModel::Kind kind, std::int64_t profileId = kProfile) {
        auto model = std::make_unique<RuleListModel>();
        RuleListModel::Sources sources;
        sources.rules = cellOf(kind, profileId);
        // A fresh selection cell for each call, so two lists in one test do not share what is
        // selected.
        sources.selection = std::make_shared<Cell<OrderedSet<Json>>>("items", OrderedSet<Json>{});
        // Only the custom list judges targets by the profile's configuration. The other kinds get
        // no date, which is why the same rule to "Proxy" can be valid in one list and invalid in
        // another.
        if (kind == RuleListModel::ProfileCustom) {
            sources.dateCell = date_;
            sources.date = [this] { return date_->value(); };
        }
        sources.ask = dialogs_.ask();
        model->bind(kind, profileId, std::move(sources));
        check(*model);
        models_.push_back(std::move(model));
        return *models_.back();
    }

    // The session keeps a pointer to root_ and callbacks into dialogs_, both owned by the fixture,
    // so a session must end before the fixture does. The callbacks read the script when a question
    // comes, so a test may set dialogs_.answers after making the session.
    std::unique_ptr<EditorSession> session(const Rule& rule) {
        EditorSession::Sources sources;
        sources.profileId = kProfile;
        sources.customRules = cellOf(RuleListModel::ProfileCustom);
        sources.date = date_;
        sources.config = config_;
        sources.parentScope = &root_;
        sources.ask = dialogs_.ask();
        sources.tell = dialogs_.tell();
        return std::make_unique<EditorSession>(std::move(sources), rule);
    }

    static std::vector<std::string> contents(const RuleListModel& model) {
        std::vector<std::string> out;
        // A rule without content is listed by its rule provider, and one with neither as an empty
        // string.
        for (const Rule& r : model.rules()) out.push_back(r.content.value_or(r.ruleProvider.value_or("")));
        return out;
    }

    // Returns void because ASSERT_TRUE needs that. A refused dialog therefore ends this helper and
    // marks the test failed, but the calling test runs on.
    static void addThroughDialog(RuleListModel& model, const QString& content) {
        RuleDialogModel dialog;
        dialog.setContent(content);
        ASSERT_TRUE(dialog.submit());
        model.putFromDialog(&dialog);
    }

    // A plain vector that date_ reads when it computes. Changing it notifies nobody, so a test
    // sets it before it sets config_.
    std::vector<ProxyGroup> groups_;
    std::shared_ptr<DerivedCell<CustomOverwriteDate>> date_;
    std::vector<std::unique_ptr<RuleListModel>> models_;
};

TEST_F(RuleModelsTest, DialogOffersTheAddedRuleActionsWithItsDefaults) {
    RuleDialogModel dialog;
    // These are the 33 types of the editor's choice page less MATCH, RULE-SET and SUB-RULE, which
    // are checked as absent below.
    ASSERT_EQ(dialog.actions().size(), 30);
    EXPECT_EQ(dialog.actions().front(), "DOMAIN");
    EXPECT_EQ(dialog.actions().back(), "NOT");
    EXPECT_FALSE(dialog.actions().contains("MATCH"));
    EXPECT_FALSE(dialog.actions().contains("RULE-SET"));
    EXPECT_FALSE(dialog.actions().contains("SUB-RULE"));
    EXPECT_EQ(dialog.actionText(), "DOMAIN");
    EXPECT_EQ(dialog.target(), "DIRECT");
    EXPECT_EQ(dialog.targets(), (QStringList{"DIRECT", "REJECT", "MATCH"}));
    EXPECT_TRUE(dialog.content().isEmpty());
    EXPECT_FALSE(dialog.editing());

    // Confirming at once refuses the empty content.
    EXPECT_FALSE(dialog.submit());
    EXPECT_EQ(dialog.contentError(), "Content cannot be empty");
    EXPECT_TRUE(dialog.targetError().isEmpty());
    // The content is still empty here, so this also shows that a missing target is reported when
    // the content is missing too.
    dialog.setTarget("");
    EXPECT_FALSE(dialog.submit());
    EXPECT_EQ(dialog.targetError(), "Rule target cannot be empty");

    // The parameter cards come and go with the action; their values stay.
    dialog.setActionIndex(static_cast<int>(dialog.actions().indexOf("IP-CIDR")));
    EXPECT_TRUE(dialog.hasParams());
    // Set under IP-CIDR, then kept through DOMAIN at index 0, which has no parameters, until
    // IP-CIDR is chosen again.
    dialog.setSrc(true);
    dialog.setActionIndex(0);
    EXPECT_FALSE(dialog.hasParams());
    dialog.setActionIndex(static_cast<int>(dialog.actions().indexOf("IP-CIDR")));
    EXPECT_TRUE(dialog.hasParams());
    EXPECT_TRUE(dialog.src());
    EXPECT_FALSE(dialog.noResolve());

    // Blank content is content, stored as typed.
    dialog.setContent("  ");
    dialog.setTarget("DIRECT");
    ASSERT_TRUE(dialog.submit());
    EXPECT_EQ(dialog.result()->content, "  ");
    EXPECT_EQ(dialog.result()->ruleAction, RuleAction::IP_CIDR);
    // A new rule leaves the dialog with an id of its own but no order key; its place is settled
    // when it is put into a list.
    EXPECT_NE(dialog.result()->id, -1);
    EXPECT_FALSE(dialog.result()->order.has_value());
}

// Adds the list kind as a test parameter to the shared fixture, so each TEST_P below runs once for
// each kind named in the instantiation.
class RuleListKinds : public RuleModelsTest, public ::testing::WithParamInterface<RuleListModel::Kind> {};

TEST_P(RuleListKinds, NewRulesGoOnTopEditedOnesKeepTheirPlaceAcrossARestart) {
    RuleListModel& model = list(GetParam());
    addThroughDialog(model, "first.com");
    addThroughDialog(model, "second.com");
    ASSERT_TRUE(waitFor([&] {
        return contents(model) == std::vector<std::string>{"second.com", "first.com"};
    }));

    RuleDialogModel dialog;
    // Row 1 is first.com, since second.com was added later and went on top.
    dialog.startEdit(&model, 1);
    EXPECT_TRUE(dialog.editing());
    EXPECT_EQ(dialog.content(), "first.com");
    dialog.setContent("first.org");
    dialog.setTarget("MATCH");
    ASSERT_TRUE(dialog.submit());
    // The edited rule keeps its id and order key. This is what makes the put below replace the row
    // where it stands instead of adding a new one on top.
    EXPECT_EQ(dialog.result()->id, model.rules()[1].id);
    EXPECT_EQ(dialog.result()->order, model.rules()[1].order);
    model.putFromDialog(&dialog);
    ASSERT_TRUE(waitFor([&] {
        return contents(model) == std::vector<std::string>{"second.com", "first.org"};
    }));
    settle();
    // A copy, because restart() destroys the model. Settling first means it holds what the cell
    // has read back, so it can be compared whole with the rules read afresh, ids and order keys
    // included.
    const std::vector<Rule> before = model.rules();

    restart();
    RuleListModel& again = list(GetParam());
    ASSERT_TRUE(waitFor([&] { return again.rowCount() == 2; }));
    EXPECT_EQ(again.rules(), before);
    EXPECT_EQ(again.get(1, "target").toString(), "MATCH");
    // The target MATCH has a status of its own in the global and added lists, while the custom
    // list counts it as invalid.
    EXPECT_EQ(again.get(1, "status").toString(),
              GetParam() == RuleListModel::ProfileCustom ? "invalid" : "match");
}

TEST_P(RuleListKinds, ADragWritesOneKeyBetweenItsNewNeighboursAndKeyboardMovesAgree) {
    RuleListModel& model = list(GetParam());
    // Added in reverse because each new rule goes on top: c, then b above it, then a, which reads
    // a, b, c.
    for (const char* name : {"c", "b", "a"}) addThroughDialog(model, name);
    ASSERT_TRUE(waitFor([&] { return contents(model) == std::vector<std::string>{"a", "b", "c"}; }));
    settle();
    // The keys before the drag: stored[0] belongs to a, stored[1] to b and stored[2] to c. The
    // checks below look up each rule's old key by these positions.
    const std::vector<Rule> stored = model.rules();

    // The drag's steps show at once and write nothing.
    QSignalSpy written(database_.get(), &db::Database::tablesChanged);
    // The rows go from a, b, c to b, a, c and then to b, c, a, as a pointer passing over one row
    // at a time would move them.
    ASSERT_TRUE(model.move(0, 1));
    ASSERT_TRUE(model.move(1, 2));
    EXPECT_EQ(contents(model), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(model.get(2, "position").toInt(), 2);
    settle();
    EXPECT_EQ(written.count(), 0);

    // Takes the row where the whole drag began and the row where it ended, not the last step. By
    // now the model already shows a at row 2.
    model.commitMove(0, 2);
    settle();
    EXPECT_EQ(written.count(), 1);
    // The drop shows at once; the stored keys once the cell has read them back.
    ASSERT_TRUE(waitFor([&] {
        // The drag has already put the names in this order, so they alone would end the wait too
        // early. The last row's key must also have passed c's old key, which shows that the new
        // key has come back.
        return contents(model) == std::vector<std::string>{"b", "c", "a"} &&
               *model.rules()[2].order > *stored[2].order;
    }));
    // Only the moved rule has a new key, after its new neighbour's.
    EXPECT_EQ(model.rules()[0].order, stored[1].order);
    EXPECT_EQ(model.rules()[1].order, stored[2].order);
    EXPECT_GT(*model.rules()[2].order, *stored[2].order);

    // Ctrl+Up: one step and its drop.
    ASSERT_TRUE(model.move(2, 1));
    model.commitMove(2, 1);
    // The list shows the stored keys once the cell has read them back.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<Rule> rules = model.rules();
        // The size check comes first to keep the indexing in range. Strictly rising keys show that
        // the stored order, not just the moved rows, gives b, a, c.
        return rules.size() == 3 && *rules[0].order < *rules[1].order && *rules[1].order < *rules[2].order;
    }));
    EXPECT_EQ(contents(model), (std::vector<std::string>{"b", "a", "c"}));

    restart();
    RuleListModel& again = list(GetParam());
    ASSERT_TRUE(waitFor([&] { return again.rowCount() == 3; }));
    EXPECT_EQ(contents(again), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_P(RuleListKinds, SelectionSelectAllBackAndDeleteThatAsksFirst) {
    RuleListModel& model = list(GetParam());
    for (const char* name : {"c", "b", "a"}) addThroughDialog(model, name);
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 3; }));

    model.toggle(0);
    EXPECT_TRUE(model.selecting());
    EXPECT_TRUE(model.get(0, "selected").toBool());
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 3);
    // With all rows selected already, the second call clears the selection.
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 0);
    // With nothing selected, back() reports that it had nothing to do; with rows selected, as
    // below, it clears them and returns true.
    EXPECT_FALSE(model.back());

    model.toggle(0);
    model.toggle(2);
    EXPECT_TRUE(model.back());
    EXPECT_FALSE(model.selecting());

    model.toggle(0);
    model.toggle(2);
    dialogs_.answers = {false};
    EXPECT_FALSE(runTask(model.deleteSelected()));
    EXPECT_EQ(dialogs_.asked.back(), "Are you sure you want to delete the selected Rule?");
    EXPECT_EQ(model.rowCount(), 3);
    // A refused delete leaves the selection as it was, so the next call asks about the same two
    // rows without toggling them again.
    EXPECT_EQ(model.selectedCount(), 2);

    dialogs_.answers = {true};
    EXPECT_TRUE(runTask(model.deleteSelected()));
    EXPECT_EQ(model.selectedCount(), 0);
    // Rows 0 and 2 of a, b, c were selected, so b is left.
    ASSERT_TRUE(waitFor([&] { return contents(model) == std::vector<std::string>{"b"}; }));
    settle();
    restart();
    RuleListModel& again = list(GetParam());
    ASSERT_TRUE(waitFor([&] { return again.rowCount() == 1; }));
}

// The kind's number serves as the test name's suffix, since the name has to be unique and made of
// plain letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lists, RuleListKinds,
                         ::testing::Values(RuleListModel::Global, RuleListModel::ProfileAdded,
                                           RuleListModel::ProfileCustom),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST_F(RuleModelsTest, RowsShowTheirValidityByListRule) {
    loadConfig();
    for (RuleListModel::Kind kind : {RuleListModel::ProfileAdded, RuleListModel::ProfileCustom}) {
        RuleListModel& model = list(kind);
        // The commas inside the parentheses do not split the rule: the content is "(DOMAIN,a.com)"
        // and the target is "nowhere", which the configuration lacks as a sub-rule.
        Rule sub = Rule::parse("SUB-RULE,(DOMAIN,a.com),nowhere", 1);
        Rule proxy = Rule::parse("DOMAIN,b.com,Proxy", 2);
        // Lower case on purpose: the target is still recognised as DIRECT in both lists.
        Rule direct = Rule::parse("DOMAIN,c.com,direct", 3);
        Rule match = Rule::parse("DOMAIN,d.com,MATCH", 4);
        for (const Rule& r : {sub, proxy, direct, match}) model.put(r);
        ASSERT_TRUE(waitFor([&] { return model.rowCount() == 4; }));
        const bool custom = kind == RuleListModel::ProfileCustom;
        // Keyed by content, so the checks do not depend on where each put placed its row.
        std::map<std::string, std::string> status;
        for (int row = 0; row < 4; ++row) {
            status[model.get(row, "content").toString().toStdString()] =
                model.get(row, "status").toString().toStdString();
        }
        EXPECT_EQ(status["(DOMAIN,a.com)"], "invalid");
        // The configuration has proxies named Proxy, which the custom list finds through date_.
        // The added list has no configuration to look in.
        EXPECT_EQ(status["b.com"], custom ? "valid" : "invalid");
        EXPECT_EQ(status["c.com"], "direct");
        EXPECT_EQ(status["d.com"], custom ? "invalid" : "match");
        const int proxyRow = [&] {
            for (int row = 0; row < 4; ++row)
                if (model.get(row, "content").toString() == "b.com") return row;
            return -1;
        }();
        if (!custom) {
            EXPECT_EQ(model.invalidMessage(proxyRow), "Proxy is an invalid policy");
        }
    }
}

TEST_F(RuleModelsTest, AGlobalRuleSwitchedOffForOneProfileStaysOnForAnother) {
    RuleListModel& global = list(RuleListModel::Global);
    addThroughDialog(global, "global.com");
    ASSERT_TRUE(waitFor([&] { return global.rowCount() == 1; }));

    GlobalRuleSwitchesModel one;
    one.bind(kProfile, cells_->globalRules(), cells_->profileDisabledRuleIds().watch(kProfile));
    GlobalRuleSwitchesModel other;
    other.bind(kOtherProfile, cells_->globalRules(), cells_->profileDisabledRuleIds().watch(kOtherProfile));
    QAbstractItemModelTester tester(&one, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(one.rowCount(), 1);
    EXPECT_TRUE(one.get(0, "enabled").toBool());
    // The dialog was given only the content, so DOMAIN and DIRECT are its defaults.
    EXPECT_EQ(one.get(0, "rawValue").toString(), "DOMAIN,global.com,DIRECT");

    one.toggle(0);
    EXPECT_FALSE(one.get(0, "enabled").toBool());
    // Waits for the write and its notifications, so that a switch wrongly shared between profiles
    // would have reached the other model before the next check.
    settle();
    EXPECT_TRUE(other.get(0, "enabled").toBool());

    restart();
    GlobalRuleSwitchesModel after;
    after.bind(kProfile, cells_->globalRules(), cells_->profileDisabledRuleIds().watch(kProfile));
    ASSERT_TRUE(waitFor([&] { return after.rowCount() == 1; }));
    // A second wait, because the rules and the disabled ids come from two cells, and the row can
    // be there before its switch has been read.
    ASSERT_TRUE(waitFor([&] { return !after.get(0, "enabled").toBool(); }));
    after.setEnabled(0, true);
    EXPECT_TRUE(after.get(0, "enabled").toBool());
    // The global rule itself never changed.
    EXPECT_EQ(cells_->globalRules()->list().size(), 1u);
}

TEST_F(RuleModelsTest, AppliedAddedRulesAreTheProfilesOwnThenTheGlobalOnesNotSwitchedOff) {
    RuleListModel& global = list(RuleListModel::Global);
    RuleListModel& own = list(RuleListModel::ProfileAdded);
    RuleListModel& others = list(RuleListModel::ProfileAdded, kOtherProfile);
    // g2 is added first, so g1 lands above it and row 1 of the switches is g2.
    addThroughDialog(global, "g2.com");
    addThroughDialog(global, "g1.com");
    addThroughDialog(own, "own.com");
    addThroughDialog(others, "theirs.com");
    ASSERT_TRUE(
        waitFor([&] { return global.rowCount() == 2 && own.rowCount() == 1 && others.rowCount() == 1; }));
    GlobalRuleSwitchesModel switches;
    switches.bind(kProfile, cells_->globalRules(), cells_->profileDisabledRuleIds().watch(kProfile));
    switches.setEnabled(1, false);
    // The query below reads the database and not a cell, so the switch has to be written first.
    settle();

    auto applied = [&](std::int64_t profileId) {
        std::vector<std::string> out;
        auto read = database_->rulesDao().queryAddedRules(profileId).get();
        EXPECT_TRUE(test::finish(read));
        for (const Rule& r : read.result()) {
            // The content is read without a check because each rule here came from the dialog with
            // content.
            out.push_back(*r.content);
        }
        return out;
    };
    EXPECT_EQ(applied(kProfile), (std::vector<std::string>{"own.com", "g1.com"}));
    // The switched-off g2 is missing for the first profile only. Neither profile sees the other's
    // own rule.
    EXPECT_EQ(applied(kOtherProfile), (std::vector<std::string>{"theirs.com", "g1.com", "g2.com"}));
}

TEST_F(RuleModelsTest, EditorRefusesIncompleteRulesWithTheirMessages) {
    // A rule from Rule::init() counts as new and starts as DOMAIN to DIRECT with no content, so
    // storing it at once is refused.
    auto editor = session(Rule::init());
    EXPECT_TRUE(editor->isNew());
    EXPECT_EQ(editor->action(), "DOMAIN");
    EXPECT_EQ(editor->ruleTarget(), "DIRECT");
    EXPECT_TRUE(editor->showsContent());
    EXPECT_FALSE(editor->hasParams());

    EXPECT_FALSE(runTask(editor->storeItem()));
    EXPECT_EQ(dialogs_.told.back(), "Content cannot be empty");

    editor->setAction("RULE_SET");
    EXPECT_TRUE(editor->showsRuleSet());
    EXPECT_TRUE(editor->hasParams());
    EXPECT_FALSE(runTask(editor->storeItem()));
    EXPECT_EQ(dialogs_.told.back(), "Proxy providers cannot be empty");

    editor->setAction("SUB_RULE");
    // With the content filled in, the missing sub-rule is what is left to refuse.
    editor->setContent("(DOMAIN,a.com)");
    EXPECT_TRUE(editor->showsSubRule());
    EXPECT_FALSE(runTask(editor->storeItem()));
    EXPECT_EQ(dialogs_.told.back(), "Sub rule cannot be empty");

    // MATCH shows only type and target and saves with its target alone.
    editor->setAction("MATCH");
    EXPECT_FALSE(editor->showsContent());
    EXPECT_FALSE(editor->showsRuleSet());
    EXPECT_FALSE(editor->showsSubRule());
    // One message for each of the three refused stores above; changing the action tells nothing.
    EXPECT_EQ(dialogs_.told.size(), 3u);
}

TEST_F(RuleModelsTest, AnUnknownTargetIsMarkedAndStillSaves) {
    loadConfig();
    RuleListModel& model = list(RuleListModel::ProfileCustom);
    auto editor = session(Rule::init());
    QSignalSpy closing(editor.get(), &EditorSession::closeRequested);
    editor->setContent("example.org");
    editor->setRuleTarget("Proxy");
    EXPECT_TRUE(editor->targetValid());
    editor->setRuleTarget("Elsewhere");
    EXPECT_FALSE(editor->targetValid());
    EXPECT_EQ(editor->invalidTargetMessage(), "Elsewhere is an invalid policy");
    // save() gives the test no task to run, so the close request is awaited through the spy. The
    // row is awaited separately, as it arrives through the cell.
    editor->save();
    ASSERT_TRUE(waitFor([&] { return closing.count() == 1; }));
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 1; }));
    EXPECT_NE(model.rules()[0].id, -1);
    EXPECT_EQ(model.get(0, "status").toString(), "invalid");
    EXPECT_EQ(model.get(0, "target").toString(), "Elsewhere");
}

TEST_F(RuleModelsTest, LeavingAsksOnlyWhenChangedAndConfirmSavesOrStays) {
    RuleListModel& model = list(RuleListModel::ProfileCustom);
    {
        // Unchanged: no question.
        auto editor = session(Rule::init());
        runTask(editor->exit());
        EXPECT_TRUE(dialogs_.asked.empty());
    }
    {
        // Changed and incomplete: Confirm shows the reason and the sheet stays.
        auto editor = session(Rule::init());
        QSignalSpy closing(editor.get(), &EditorSession::closeRequested);
        // Changing the target alone counts as a change and leaves the content empty, so confirming
        // leads to a refused store.
        editor->setRuleTarget("REJECT");
        dialogs_.answers = {true};
        runTask(editor->exit());
        EXPECT_EQ(dialogs_.asked.back(), "Data changes detected, do you want to save?");
        EXPECT_EQ(dialogs_.told.back(), "Content cannot be empty");
        EXPECT_EQ(closing.count(), 0);

        // Cancel discards.
        dialogs_.answers = {false};
        runTask(editor->exit());
        EXPECT_EQ(closing.count(), 1);
        // A write made by mistake would show in the list after this, so the empty list proves that
        // cancelling stored nothing.
        settle();
        EXPECT_EQ(model.rowCount(), 0);
    }
    {
        // Complete: Confirm saves and closes.
        auto editor = session(Rule::init());
        QSignalSpy closing(editor.get(), &EditorSession::closeRequested);
        editor->setContent("kept.com");
        dialogs_.answers = {true};
        runTask(editor->exit());
        // Needs no wait, because runTask returns once exit() has finished. The list does need one,
        // as it hears of the rule through its cell.
        EXPECT_EQ(closing.count(), 1);
        ASSERT_TRUE(waitFor([&] { return contents(model) == std::vector<std::string>{"kept.com"}; }));
    }
}

TEST_F(RuleModelsTest, ATapOutsideWithAChoicePageOpenAsksFirst) {
    auto editor = session(Rule::init());
    QSignalSpy closing(editor.get(), &EditorSession::closeRequested);
    QSignalSpy popping(editor.get(), &EditorSession::popChoiceRequested);
    editor->setChoiceOpen(true);
    dialogs_.answers = {false};
    runTask(editor->close());
    EXPECT_EQ(dialogs_.asked.back(), "Are you sure you want to exit the current window?");
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(editor->choiceOpen());

    // Back closes the choice page, not the editor.
    editor->back();
    // back() asks the view to pop the page through a signal of its own, so the editor's close
    // request stays uncounted.
    EXPECT_EQ(popping.count(), 1);
    EXPECT_EQ(closing.count(), 0);

    dialogs_.answers = {true};
    runTask(editor->close());
    EXPECT_EQ(closing.count(), 1);
    // Both questions came from close(); back() asked none.
    EXPECT_EQ(dialogs_.asked.size(), 2u);
}

TEST_F(RuleModelsTest, TheDeleteRowDeletesAStoredRuleAfterAsking) {
    RuleListModel& model = list(RuleListModel::ProfileCustom);
    model.put(Rule::parse("DOMAIN,gone.com,DIRECT", 7));
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 1; }));
    // A rule that was never stored has nothing to delete, so the call returns false without
    // asking. The temporary session lives until the end of the whole expression, and so outlasts
    // the task.
    EXPECT_FALSE(runTask(session(Rule::init())->deleteRule()));
    EXPECT_TRUE(dialogs_.asked.empty());

    // Built from the stored row, so the session carries the id that the delete needs.
    auto editor = session(model.rules()[0]);
    QSignalSpy closing(editor.get(), &EditorSession::closeRequested);
    dialogs_.answers = {false};
    EXPECT_FALSE(runTask(editor->deleteRule()));
    EXPECT_EQ(dialogs_.asked.back(), "Are you sure you want to delete the current Rule?");
    dialogs_.answers = {true};
    EXPECT_TRUE(runTask(editor->deleteRule()));
    EXPECT_EQ(closing.count(), 1);
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 0; }));
}

TEST_F(RuleModelsTest, ChoicePagesListTheirRowsInOrderAndTheirEmptyStates) {
    auto editor = session(Rule::init());
    RuleChoiceModel types;
    QAbstractItemModelTester tester(&types, QAbstractItemModelTester::FailureReportingMode::Fatal);
    types.setSession(editor.get());
    ASSERT_EQ(types.count(), 33);
    EXPECT_EQ(types.rows().front().title, "DOMAIN");
    EXPECT_EQ(types.rows().front().subtitle, "Match full domain");
    EXPECT_EQ(types.rows().back().title, "MATCH");
    EXPECT_TRUE(types.rows().front().checked);
    // Index 32 is the last of the 33 types, MATCH. The choice goes into the session, and the
    // checked marks follow from there.
    types.choose(32);
    EXPECT_EQ(editor->action(), "MATCH");
    EXPECT_TRUE(types.rows().back().checked);
    EXPECT_FALSE(types.rows().front().checked);

    RuleChoiceModel sets;
    sets.setPage(RuleChoiceModel::RuleSet);
    sets.setSession(editor.get());
    RuleChoiceModel subRules;
    subRules.setPage(RuleChoiceModel::SubRule);
    subRules.setSession(editor.get());
    RuleChoiceModel targets;
    targets.setPage(RuleChoiceModel::Target);
    targets.setSession(editor.get());
    QAbstractItemModelTester targetTester(&targets, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Before the configuration: empty sets, and only the base targets.
    EXPECT_EQ(sets.count(), 0);
    EXPECT_EQ(sets.emptyKey(), "proxyProvidersEmpty");
    EXPECT_EQ(subRules.count(), 0);
    EXPECT_EQ(subRules.emptyKey(), "subRuleEmpty");
    // Marks header rows with "# ", so that one list of strings checks the grouping and the order
    // together.
    auto titles = [](const RuleChoiceModel& m) {
        std::vector<QString> out;
        for (const ChoiceRow& row : m.rows()) out.push_back(row.header ? "# " + row.title : row.title);
        return out;
    };
    // The headers stay even when no rows stand below them.
    EXPECT_EQ(titles(targets),
              (std::vector<QString>{"# Basic strategy", "DIRECT", "REJECT", "# Rule target", "# Proxies"}));

    ProxyGroup group;
    group.id = 5;
    group.name = "Proxy";
    group.type = GroupType::URLTest;
    // Has to come before setData below: config_ is the only source date_ lists, so the groups are
    // picked up when the new configuration arrives.
    groups_ = {group};
    config_->setData(TandrelConfig::fromJson(Json::parse(kConfig)));
    EXPECT_EQ(titles(sets), (std::vector<QString>{"ads", "cn"}));
    EXPECT_EQ(titles(subRules), (std::vector<QString>{"inner"}));
    // Headers count as rows here: the group Proxy is row 4, Tokyo 東京 is row 6, and the two proxies
    // named Proxy are rows 7 and 8.
    EXPECT_EQ(titles(targets), (std::vector<QString>{"# Basic strategy", "DIRECT", "REJECT", "# Rule target",
                                                     "Proxy", "# Proxies", "Tokyo 東京", "Proxy", "Proxy"}));
    // Repeated names keep rows of their own.
    std::set<QString> keys;
    for (const ChoiceRow& row : targets.rows()) keys.insert(row.key);
    EXPECT_EQ(keys.size(), targets.rows().size());

    targets.choose(4);
    EXPECT_EQ(editor->ruleTarget(), "Proxy");
    int checked = 0;
    for (const ChoiceRow& row : targets.rows()) checked += row.checked ? 1 : 0;
    // The session stores the target by name, so the group and both proxies called Proxy are
    // checked together: rows 4, 7 and 8.
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(targets.rows()[4].subtitle, "URLTest");
    EXPECT_EQ(targets.rows()[7].subtitle, "vmess");
    sets.choose(1);
    EXPECT_EQ(editor->ruleProvider(), "cn");
    EXPECT_TRUE(sets.rows()[1].checked);
}

TEST_F(RuleModelsTest, TheStandinCoresReadingOfAProfileFeedsTheChoicesAndTheChecks) {
    test::CoreHarness core;
    ASSERT_TRUE(core.startCore());
    const QString profile =
        QDir(brisel::test::sourcePath("")).filePath("tests/fixtures/profiles/awkward.yaml");
    // The configuration comes from the core's own reading of a profile file instead of the text in
    // kConfig, so the choices and checks are tried on the shape the core really answers.
    Json reply = core.call("getConfig", profile.toStdString());
    ASSERT_TRUE(reply.is_object()) << reply.dump();
    // The client reads the core's "rule" as "rules".
    reply["rules"] = reply["rule"];
    // Drops the old key once its value is copied, leaving the rules under one name.
    reply.erase("rule");
    config_->setData(TandrelConfig::fromJson(reply));

    auto editor = session(Rule::init());
    RuleChoiceModel sets;
    sets.setPage(RuleChoiceModel::RuleSet);
    sets.setSession(editor.get());
    RuleChoiceModel subRules;
    subRules.setPage(RuleChoiceModel::SubRule);
    subRules.setSession(editor.get());
    ASSERT_EQ(sets.count(), 1);
    EXPECT_EQ(sets.rows()[0].title, "ads");
    ASSERT_EQ(subRules.count(), 1);
    EXPECT_EQ(subRules.rows()[0].title, "sub1");

    RuleListModel& model = list(RuleListModel::ProfileCustom);
    model.put(Rule::parse("SUB-RULE,(NETWORK,TCP),sub1", 1));
    // The profile has just one sub-rule, sub1, as counted above, so this target is unknown.
    model.put(Rule::parse("SUB-RULE,(NETWORK,TCP),sub2", 2));
    // A target with emoji, spaces and a bar has to pass through parsing, storage and the lookup
    // among the proxies unchanged.
    model.put(Rule::parse("DOMAIN,a.example,🇭🇰 香港 01 | IPLC", 3));
    model.put(Rule::parse("DOMAIN,b.example,Proxy", 4));
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 4; }));
    // Keyed by target this time, since the two sub-rules share their content.
    std::map<std::string, std::string> status;
    for (int row = 0; row < 4; ++row) {
        status[model.get(row, "target").toString().toStdString()] =
            model.get(row, "status").toString().toStdString();
    }
    EXPECT_EQ(status["sub1"], "valid");
    EXPECT_EQ(status["sub2"], "invalid");
    EXPECT_EQ(status["🇭🇰 香港 01 | IPLC"], "valid");
    // A group of the configuration is no target of the custom overwrite.
    EXPECT_EQ(status["Proxy"], "invalid");
}

}  // namespace
}  // namespace brisel::overwrite
