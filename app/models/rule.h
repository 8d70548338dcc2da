#pragma once

// A routing rule kept in the local database, and its comma-separated text
// form: ACTION,content|provider,target|sub-rule[,src][,no-resolve].

#include "app/enum/enum.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

class Rule {
  public:
    std::int64_t id = -1;  // -1 marks a new, unsaved rule in the editors
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<std::string> content;
    std::optional<std::string> ruleTarget;
    std::optional<std::string> ruleProvider;  // RULE-SET only, in place of content
    std::optional<std::string> subRule;       // SUB-RULE only, in place of the target
    bool noResolve = false;
    bool src = false;
    std::optional<std::string> order;

    // The starting point of a new custom rule: id -1, DOMAIN, target "DIRECT".
    static Rule init();

    // Reads a rule text. Parts are separated by commas outside parentheses,
    // so a logical rule's or a SUB-RULE's bracketed condition stays whole.
    // Parts that are exactly "src" or "no-resolve" are flags. The rule gets
    // `id`, or a new id when none is given. An empty text gives the rule of
    // init(); a non-empty text with fewer than two other parts is rejected
    // with std::invalid_argument.
    static Rule parse(std::string_view text, std::optional<std::int64_t> id = std::nullopt);
    // The same, written over `rule` (every field), so that a long list is
    // read in place instead of rule by rule into it. When the text is
    // rejected, `rule` is left half written.
    static void parseInto(Rule& rule, std::string_view text, std::optional<std::int64_t> id = std::nullopt);

    // The rule text; the flags are written only for the actions that take them.
    std::string rawValue() const;

    // A rule without an order key gets one that sorts before `key` ("a0" when
    // `key` is none); a rule that has a non-empty key is returned unchanged.
    Rule autoOrder(const std::optional<std::string>& key) const;

    BRISEL_RECORD(Rule, (id), (ruleAction, "ruleAction", byName), (content), (ruleTarget), (ruleProvider),
                  (subRule), (noResolve), (src), (order))
    Json toJson() const { return writeRecord(*this); }
};

}  // namespace brisel
