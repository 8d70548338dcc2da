/*
 * Turns one rule into what its row shows and what its editors accept, through functions over plain
 * values that keep no state between calls. A status is settled by the built-in target names first
 * and by the list's own check last. The row texts and the save check read the rule set in place of
 * the content for RULE_SET, and the sub-rule in place of the target for SUB_RULE. Messages are
 * looked up by key at each call.
 */
#include "app/features/overwrite/rule_rows.h"

#include "app/l10n/app_localizations.h"

#include <QStringLiteral>

#include <algorithm>
#include <cctype>

namespace brisel::overwrite {

namespace {

std::string upper(std::string text) {
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which the bytes of a non-ASCII target name can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

QString text(const QString& key) { return AppLocalizations::lookup(key); }

QString filled(const QString& key, const QString& argument) {
    return AppLocalizations::format(key, l10n::MessageArgument(argument));
}

// Absent and empty count alike; a value of spaces is not blank.
bool blank(const std::optional<std::string>& value) { return !value || value->empty(); }

}  // namespace

std::string_view ruleStatusName(RuleStatus status) {
    switch (status) {
        case RuleStatus::direct:
            return "direct";
        case RuleStatus::reject:
            return "reject";
        case RuleStatus::match:
            return "match";
        case RuleStatus::valid:
            return "valid";
        case RuleStatus::invalid:
            return "invalid";
    }
    // Reached only by a value outside the enumeration; with no default case, a compiler can still
    // warn about a status left out above.
    return "invalid";
}

RuleStatus ruleStatusOf(const Rule& rule, bool matchAllowed, const InvalidCheck& check) {
    // SUB_RULE skips the built-in names because its object is the sub-rule: a "DIRECT" in its
    // ruleTarget has no effect here.
    if (rule.ruleAction != RuleAction::SUB_RULE) {
        // An absent target becomes empty text, matches no name and goes on to the check. "Reject"
        // gives reject; "match" with matchAllowed false is left to the check.
        const std::string target = upper(rule.ruleTarget.value_or(std::string()));
        if (target == "DIRECT") return RuleStatus::direct;
        if (target == "REJECT") return RuleStatus::reject;
        if (matchAllowed && target == "MATCH") return RuleStatus::match;
    }
    // Calling an empty std::function would throw, so its presence is tested first.
    const bool invalid = check ? check(rule) : true;
    return invalid ? RuleStatus::invalid : RuleStatus::valid;
}

bool customRuleIsInvalid(const Rule& rule, const OrderedSet<std::string>& ruleTargets,
                         const OrderedSet<std::string>& subRules) {
    // Names are looked up as written, without the upper-casing of ruleStatusOf.
    if (rule.ruleAction == RuleAction::SUB_RULE) {
        return !rule.subRule || !subRules.contains(*rule.subRule);
    }
    return !rule.ruleTarget || !ruleTargets.contains(*rule.ruleTarget);
}

std::string ruleRowContent(const Rule& rule) {
    const auto& shown = rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider : rule.content;
    return shown.value_or(std::string());
}

std::string ruleRowTarget(const Rule& rule) {
    const auto& shown = rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget;
    return shown.value_or(std::string());
}

QString invalidRuleMessage(const Rule& rule) {
    const QString named = QString::fromStdString(ruleRowTarget(rule));
    return rule.ruleAction == RuleAction::SUB_RULE ? filled(QStringLiteral("invalidSubRule"), named)
                                                   : filled(QStringLiteral("invalidPolicy"), named);
}

DialogFieldErrors checkDialogFields(const std::string& content, const std::string& target) {
    DialogFieldErrors errors;
    // The two fields are tested independently, so both messages can be set at once.
    if (content.empty()) {
        errors.content = filled(QStringLiteral("emptyTip"), text(QStringLiteral("content")));
    }
    if (target.empty()) {
        errors.target = filled(QStringLiteral("emptyTip"), text(QStringLiteral("ruleTarget")));
    }
    return errors;
}

std::optional<QString> customRuleSaveError(const Rule& rule) {
    // SUB_RULE takes the default branch, so it needs a content as well as its sub-rule; with both
    // missing, only the content is reported.
    switch (rule.ruleAction) {
        case RuleAction::MATCH:
            break;
        case RuleAction::RULE_SET:
            if (blank(rule.ruleProvider)) return text(QStringLiteral("proxyProvidersNotEmpty"));
            break;
        default:
            if (blank(rule.content)) return text(QStringLiteral("contentNotEmpty"));
            break;
    }
    // MATCH gets here too: it needs no content, but still a target.
    if (rule.ruleAction == RuleAction::SUB_RULE) {
        if (blank(rule.subRule)) return text(QStringLiteral("subRuleNotEmpty"));
    } else if (blank(rule.ruleTarget)) {
        return text(QStringLiteral("splitStrategyNotEmpty"));
    }
    return std::nullopt;
}

std::vector<std::int64_t> toggled(const std::vector<std::int64_t>& selection, std::int64_t id) {
    std::vector<std::int64_t> next = selection;
    const auto at = std::find(next.begin(), next.end(), id);
    if (at != next.end()) {
        next.erase(at);
    } else {
        // A new id goes to the end, so the selection keeps the order of picking: {4, 9} toggled
        // with 2 gives {4, 9, 2}, and toggled with 4 gives {9}.
        next.push_back(id);
    }
    return next;
}

std::vector<std::int64_t> selectAllOf(const std::vector<std::int64_t>& selection,
                                      const std::vector<std::int64_t>& listed) {
    // Order does not matter: with {1, 2, 3} listed, {3, 1, 2} clears and {1, 3} selects all. An
    // empty list also counts as fully selected and gives an empty selection.
    const bool all = std::all_of(listed.begin(), listed.end(), [&](std::int64_t id) {
        return std::find(selection.begin(), selection.end(), id) != selection.end();
    });
    return all ? std::vector<std::int64_t>{} : listed;
}

}  // namespace brisel::overwrite
