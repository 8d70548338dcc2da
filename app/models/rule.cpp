#include "app/models/rule.h"

#include "app/common/indexing.h"
#include "app/common/snowflake.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace brisel {

namespace {

constexpr std::string_view kSrc = "src";
constexpr std::string_view kNoResolve = "no-resolve";

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits at the commas that stand outside parentheses, so "AND,((A,b),(C,d)),X"
// gives three parts. An unmatched closing parenthesis is ignored.
std::vector<std::string_view> splitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0) {
                --depth;
            }
        } else if (c == ',' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

Rule Rule::init() {
    Rule rule;
    rule.id = -1;
    rule.ruleAction = RuleAction::DOMAIN;
    rule.ruleTarget = "DIRECT";
    return rule;
}

Rule Rule::parse(std::string_view text, std::optional<std::int64_t> id) {
    Rule rule = init();
    rule.id = Snowflake::buildId(id);
    if (text.empty()) {
        return rule;
    }
    const std::vector<std::string_view> parts = splitParts(text);
    std::vector<std::string_view> positional;
    positional.reserve(parts.size());
    for (const std::string_view part : parts) {
        // The flags count only as written exactly, without blanks.
        if (part == kSrc) {
            rule.src = true;
        } else if (part == kNoResolve) {
            rule.noResolve = true;
        }
        if (part.empty()) {
            continue;
        }
        const std::string_view value = trim(part);
        // A part that is a flag word is not positional; a content that merely
        // contains the letters ("srcdn.example.com") is.
        if (value == kSrc || value == kNoResolve) {
            continue;
        }
        positional.push_back(value);
    }
    if (positional.size() < 2) {
        throw std::invalid_argument("Invalid rule: " + std::string(text));
    }
    rule.ruleAction = ruleActionFromValue(positional.front()).value_or(RuleAction::DOMAIN);
    const std::string second(positional[1]);
    const std::string last(positional.back());
    rule.ruleTarget.reset();
    if (rule.ruleAction == RuleAction::RULE_SET) {
        rule.ruleProvider = second;
    } else {
        rule.content = second;
    }
    if (rule.ruleAction == RuleAction::SUB_RULE) {
        rule.subRule = last;
    } else {
        rule.ruleTarget = last;
    }
    return rule;
}

std::string Rule::rawValue() const {
    std::string out(ruleActionValue(ruleAction));
    out += ',';
    out += (ruleAction == RuleAction::RULE_SET ? ruleProvider : content).value_or("");
    out += ',';
    out += (ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget).value_or("");
    if (ruleActionHasParams(ruleAction)) {
        if (src) {
            out += ",src";
        }
        if (noResolve) {
            out += ",no-resolve";
        }
    }
    return out;
}

Rule Rule::autoOrder(const std::optional<std::string>& key) const {
    if (order && !order->empty()) {
        return *this;
    }
    return copyWith({}, {}, {}, {}, {}, {}, {}, {}, indexing().generateKeyBetween(std::nullopt, key));
}

Json Rule::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["ruleAction"] = std::string(enumName(ruleAction));
    json["content"] = optionalJson(content);
    json["ruleTarget"] = optionalJson(ruleTarget);
    json["ruleProvider"] = optionalJson(ruleProvider);
    json["subRule"] = optionalJson(subRule);
    json["noResolve"] = noResolve;
    json["src"] = src;
    json["order"] = optionalJson(order);
    return json;
}

Rule Rule::copyWith(Given<std::int64_t> id_, Given<RuleAction> ruleAction_,
                    Given<std::optional<std::string>> content_, Given<std::optional<std::string>> ruleTarget_,
                    Given<std::optional<std::string>> ruleProvider_,
                    Given<std::optional<std::string>> subRule_, Given<bool> noResolve_, Given<bool> src_,
                    Given<std::optional<std::string>> order_) const {
    Rule out;
    out.id = pick(id_, id);
    out.ruleAction = pick(ruleAction_, ruleAction);
    out.content = pick(content_, content);
    out.ruleTarget = pick(ruleTarget_, ruleTarget);
    out.ruleProvider = pick(ruleProvider_, ruleProvider);
    out.subRule = pick(subRule_, subRule);
    out.noResolve = pick(noResolve_, noResolve);
    out.src = pick(src_, src);
    out.order = pick(order_, order);
    return out;
}

std::string Rule::toString() const {
    return TextForm("Rule")
        .field("id", id)
        .field("ruleAction", ruleAction)
        .field("content", content)
        .field("ruleTarget", ruleTarget)
        .field("ruleProvider", ruleProvider)
        .field("subRule", subRule)
        .field("noResolve", noResolve)
        .field("src", src)
        .field("order", order)
        .str();
}

}  // namespace brisel
