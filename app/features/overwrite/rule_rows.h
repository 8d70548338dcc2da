#pragma once

// What the rule editors decide about one rule, on plain values: how a row
// shows it (its status colour and whether its target can be used), the
// invalid check of a profile's custom rules, the checks of the add-or-edit
// dialog and of the custom rule editor's save, and the selection steps the
// three rule lists share.

#include "app/models/profile_config.h"
#include "app/models/record.h"
#include "app/models/rule.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brisel::overwrite {

// The colour a row gives its target: the two built-in targets and MATCH
// have their own, any other usable target the tertiary one.
enum class RuleStatus { direct, reject, match, valid, invalid };
std::string_view ruleStatusName(RuleStatus status);

// A list's own test of a rule whose target is none of DIRECT, REJECT and
// (where allowed) MATCH: true when the rule refers to something unknown.
using InvalidCheck = std::function<bool(const Rule&)>;

// First match wins, targets compared upper-cased: DIRECT, REJECT (not for
// SUB_RULE), MATCH where allowed, then the list's check; without a check
// every other target is invalid.
RuleStatus ruleStatusOf(const Rule& rule, bool matchAllowed, const InvalidCheck& check);

// The custom rules' check against a profile's lists: a SUB_RULE rule by its
// sub-rule, every other rule by its target; an absent value is unknown.
bool customRuleIsInvalid(const Rule& rule, const OrderedSet<std::string>& ruleTargets,
                         const OrderedSet<std::string>& subRules);

// The texts a row shows: the content (the rule set for RULE_SET) and the
// target (the sub-rule for SUB_RULE), empty when absent.
std::string ruleRowContent(const Rule& rule);
std::string ruleRowTarget(const Rule& rule);

// The invalid mark's message: "<sub-rule> is an invalid SUB_RULE" or
// "<target> is an invalid policy".
QString invalidRuleMessage(const Rule& rule);

// The add-or-edit dialog's two required fields: the message of each empty
// one (none when filled). Content is not trimmed: blanks count as content.
struct DialogFieldErrors {
    std::optional<QString> content;
    std::optional<QString> target;
    bool ok() const { return !content && !target; }
};
DialogFieldErrors checkDialogFields(const std::string& content, const std::string& target);

// The custom rule editor's save check, in order: the subject (the rule set
// for RULE_SET, nothing for MATCH, else the content), then the object (the
// sub-rule for SUB_RULE, else the target). The first missing one's message.
std::optional<QString> customRuleSaveError(const Rule& rule);

// A selection step: `id` removed when present, else added.
std::vector<std::int64_t> toggled(const std::vector<std::int64_t>& selection, std::int64_t id);
// Select all: none when every listed id is already selected, else all.
std::vector<std::int64_t> selectAllOf(const std::vector<std::int64_t>& selection,
                                      const std::vector<std::int64_t>& listed);

}  // namespace brisel::overwrite
