// What the rule editors decide about one rule, on plain values.

#include "app/features/overwrite/rule_rows.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"
#include "tests/common/qt_print.h"

#include <gtest/gtest.h>

namespace brisel::overwrite {
namespace {

// The texts of every test of this program in English.
class EnglishTexts : public ::testing::Environment {
  public:
    // The scoped state is built from messages_ before the English locale is loaded, and TearDown
    // drops it again while messages_ still exists. The tests below compare against English texts,
    // so they depend on this environment having run first.
    void SetUp() override {
        bound_ = std::make_unique<l10n::ScopedMessageState>(messages_);
        AppLocalizations::load(Locale::fromString(QStringLiteral("en")));
    }
    void TearDown() override { bound_.reset(); }

  private:
    // Declared before bound_, because members are destroyed in reverse order: bound_ then goes
    // before the messages_ it was built from, even if TearDown did not run.
    l10n::MessageState messages_;
    std::unique_ptr<l10n::ScopedMessageState> bound_;
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may delete it.
// Initialising a namespace-scope constant registers it before main runs, which is early enough for
// RUN_ALL_TESTS.
const auto* const englishTexts = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

// Builds a rule that differs from its siblings only in action, target and sub rule. Passing
// std::nullopt as the target means that there is none, which is a different case from an empty
// string.
Rule rule(RuleAction action, std::optional<std::string> target, std::optional<std::string> subRule = {}) {
    Rule r;
    r.id = 1;
    r.ruleAction = action;
    r.content = "example.com";
    r.ruleTarget = std::move(target);
    r.subRule = std::move(subRule);
    return r;
}

// The cases fix an order of decisions. The targets DIRECT and REJECT are recognised first, in
// either letter case, then MATCH if it is allowed, and whatever remains goes to the check. Without
// a check the remainder is invalid: "match" with matchAllowed false and a null check ends as
// invalid.
TEST(RuleRows, StatusFollowsTargetThenMatchRuleThenTheListsCheck) {
    // An InvalidCheck returns true for a rule that is invalid, so this one returns false for
    // "Proxy" alone. A missing target also compares unequal to "Proxy" and counts as invalid.
    const InvalidCheck knowsProxy = [](const Rule& r) { return r.ruleTarget != "Proxy"; };
    struct Case {
        Rule rule;
        bool matchAllowed;
        InvalidCheck check;
        RuleStatus status;
    } cases[] = {
        {rule(RuleAction::DOMAIN, "DIRECT"), true, nullptr, RuleStatus::direct},
        {rule(RuleAction::DOMAIN, "direct"), true, nullptr, RuleStatus::direct},
        {rule(RuleAction::GEOIP, "Reject"), false, nullptr, RuleStatus::reject},
        {rule(RuleAction::DOMAIN, "MATCH"), true, nullptr, RuleStatus::match},
        {rule(RuleAction::DOMAIN, "match"), false, nullptr, RuleStatus::invalid},
        // Where MATCH is not allowed the list's check decides.
        {rule(RuleAction::DOMAIN, "MATCH"), false, knowsProxy, RuleStatus::invalid},
        {rule(RuleAction::DOMAIN, "Proxy"), true, nullptr, RuleStatus::invalid},
        {rule(RuleAction::DOMAIN, "Proxy"), false, knowsProxy, RuleStatus::valid},
        {rule(RuleAction::DOMAIN, std::nullopt), true, nullptr, RuleStatus::invalid},
        // A SUB_RULE rule is never taken by its target.
        {rule(RuleAction::SUB_RULE, "DIRECT", "sub"), true, nullptr, RuleStatus::invalid},
    };
    for (const Case& c : cases) {
        // The rule's text goes into the failure output, since the line number is the same for
        // every row of the table.
        EXPECT_EQ(ruleStatusOf(c.rule, c.matchAllowed, c.check), c.status) << c.rule.toString();
    }
}

// For a SUB_RULE rule only the sub rule's name is looked up, and for the other actions tried here
// only the target. A missing name counts as invalid in both lookups.
TEST(RuleRows, CustomRulesAreCheckedByTargetOrSubRule) {
    const OrderedSet<std::string> targets{"DIRECT", "REJECT", "Proxy"};
    const OrderedSet<std::string> subRules{"inner"};
    EXPECT_FALSE(customRuleIsInvalid(rule(RuleAction::DOMAIN, "Proxy"), targets, subRules));
    // MATCH gets no exception as a target here: it is not among the targets passed in, so the rule
    // is invalid.
    EXPECT_TRUE(customRuleIsInvalid(rule(RuleAction::MATCH, "MATCH"), targets, subRules));
    EXPECT_TRUE(customRuleIsInvalid(rule(RuleAction::RULE_SET, std::nullopt), targets, subRules));
    // The target "nowhere" is in neither set, yet the rule passes because its sub rule "inner" is
    // known. The next check is the reverse: a known target does not make up for an unknown sub
    // rule.
    EXPECT_FALSE(customRuleIsInvalid(rule(RuleAction::SUB_RULE, "nowhere", "inner"), targets, subRules));
    EXPECT_TRUE(customRuleIsInvalid(rule(RuleAction::SUB_RULE, "DIRECT", "other"), targets, subRules));
    EXPECT_TRUE(customRuleIsInvalid(rule(RuleAction::SUB_RULE, "DIRECT"), targets, subRules));
}

TEST(RuleRows, InvalidMessagesNameTheTargetOrTheSubRule) {
    EXPECT_EQ(invalidRuleMessage(rule(RuleAction::DOMAIN, "Proxy")), "Proxy is an invalid policy");
    EXPECT_EQ(invalidRuleMessage(rule(RuleAction::SUB_RULE, "DIRECT", "inner")),
              "inner is an invalid SUB_RULE");
    // A missing target is put into the message as empty text, which is why the expected message
    // begins with a space.
    EXPECT_EQ(invalidRuleMessage(rule(RuleAction::DOMAIN, std::nullopt)), " is an invalid policy");
}

// Nothing is trimmed, so a single blank counts as content. The dialog reports both fields at once,
// whereas customRuleSaveError returns one error at a time.
TEST(RuleRows, DialogRequiresContentAndTargetButKeepsBlanks) {
    EXPECT_TRUE(checkDialogFields(" ", "DIRECT").ok());
    const auto both = checkDialogFields("", "");
    EXPECT_EQ(both.content, "Content cannot be empty");
    EXPECT_EQ(both.target, "Rule target cannot be empty");
}

// The subject is the provider for RULE_SET, nothing for MATCH and the content otherwise. The
// object is the sub rule for SUB_RULE and the target otherwise. With both missing the subject's
// error wins: DOMAIN with empty content and empty target reports the content. A RULE_SET with
// content "a" but no provider still fails, as its content is not consulted.
TEST(RuleRows, SaveChecksSubjectThenObjectInOrder) {
    struct Case {
        RuleAction action;
        std::optional<std::string> content, provider, target, subRule;
        // No value means that the rule may be saved.
        std::optional<QString> error;
    } cases[] = {
        {RuleAction::DOMAIN, std::nullopt, {}, "DIRECT", {}, QString("Content cannot be empty")},
        {RuleAction::DOMAIN, "", {}, "", {}, QString("Content cannot be empty")},
        {RuleAction::DOMAIN, "a", {}, "", {}, QString("Split strategy cannot be empty")},
        {RuleAction::DOMAIN, " ", {}, "x", {}, std::nullopt},
        {RuleAction::RULE_SET, "a", {}, "DIRECT", {}, QString("Proxy providers cannot be empty")},
        {RuleAction::RULE_SET, {}, "set", "DIRECT", {}, std::nullopt},
        {RuleAction::MATCH, {}, {}, "DIRECT", {}, std::nullopt},
        {RuleAction::MATCH, {}, {}, std::nullopt, {}, QString("Split strategy cannot be empty")},
        {RuleAction::SUB_RULE, "(DOMAIN,a)", {}, "DIRECT", {}, QString("Sub rule cannot be empty")},
        {RuleAction::SUB_RULE, "(DOMAIN,a)", {}, std::nullopt, "inner", std::nullopt},
    };
    for (const Case& c : cases) {
        Rule r = Rule::init();
        r.ruleAction = c.action;
        r.content = c.content;
        r.ruleProvider = c.provider;
        r.ruleTarget = c.target;
        r.subRule = c.subRule;
        EXPECT_EQ(customRuleSaveError(r), c.error) << r.toString();
    }
}

// toggled removes an id that is present and appends one that is not. selectAllOf completes a
// partial selection, but clears one that already holds every id; order does not matter for that,
// so {2, 1} against {1, 2} gives an empty selection.
TEST(RuleRows, SelectionSteps) {
    EXPECT_EQ(toggled({1, 2}, 2), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(toggled({1}, 3), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(selectAllOf({1}, {1, 2}), (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(selectAllOf({2, 1}, {1, 2}).empty());
}

}  // namespace
}  // namespace brisel::overwrite
