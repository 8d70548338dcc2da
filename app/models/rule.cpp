#include "app/models/rule.h"

#include "app/common/indexing.h"
#include "app/common/snowflake.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace brisel {

namespace {

constexpr std::string_view kSrc = "src";
constexpr std::string_view kNoResolve = "no-resolve";

// White space as the Unicode White_Space property has it, plus the byte
// order mark, which editors and clipboards leave in pasted text.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

// The code point that starts at `i` and its length in bytes; a byte that does
// not start a well-formed sequence counts as one non-blank character.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    std::size_t length = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    if (i + length > text.size()) {
        return {0xFFFD, 1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        c = (c << 6) | (b & 0x3F);
    }
    return {c, length};
}

// Length in bytes of the white space that ends `text` (0 when none): the
// longest suffix that decodes, from its first byte, as white space only.
std::size_t trailingWhiteSpace(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // A code point is at most four bytes long; find where the last one
        // starts by skipping continuation bytes.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto [c, length] = codePointAt(text, start);
        if (start + length != end || !isWhiteSpace(c)) {
            break;
        }
        end = start;
    }
    return text.size() - end;
}

std::string_view trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto [c, length] = codePointAt(text, start);
        if (!isWhiteSpace(c)) {
            break;
        }
        start += length;
    }
    text.remove_prefix(start);
    text.remove_suffix(trailingWhiteSpace(text));
    return text;
}

std::vector<std::string_view> splitAtEveryComma(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

struct Parts {
    std::vector<std::string_view> parts;
    bool balanced = true;  // false when split at every comma
};

// Splits at the commas that stand outside parentheses, so "AND,((A,b),(C,d)),X"
// gives three parts. When the parentheses do not balance (a "(" is never
// closed, or a ")" closes nothing) they carry no structure: the text is split
// at every comma, so a pattern such as "a(b" stays one part.
Parts splitParts(std::string_view text) {
    Parts out;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                return {splitAtEveryComma(text), false};
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            out.parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (depth != 0) {
        return {splitAtEveryComma(text), false};
    }
    out.parts.push_back(text.substr(start));
    return out;
}

struct Positional {
    std::vector<std::string_view> parts;
    bool balanced = true;
    bool src = false;
    bool noResolve = false;
};

Positional positionalParts(std::string_view text) {
    Parts split = splitParts(text);
    Positional out;
    out.balanced = split.balanced;
    out.parts.reserve(split.parts.size());
    for (const std::string_view part : split.parts) {
        // The flags count only as written exactly, without blanks.
        if (part == kSrc) {
            out.src = true;
        } else if (part == kNoResolve) {
            out.noResolve = true;
        }
        const std::string_view value = trim(part);
        // Blanks around a part are ignored, so a part of blanks only is as
        // empty as an empty one. A part that is a flag word is not
        // positional; a content that merely contains the letters
        // ("srcdn.example.com") is.
        if (value.empty() || value == kSrc || value == kNoResolve) {
            continue;
        }
        out.parts.push_back(value);
    }
    return out;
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
    const Positional read = positionalParts(text);
    const std::vector<std::string_view>& positional = read.parts;
    rule.src = read.src;
    rule.noResolve = read.noResolve;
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
    // Parts split at every comma can pair up once the parts between them are
    // dropped: "DOMAIN,(a,(,b)" gives "(a" and "b)", which written back read
    // as one part. Such a rule has no text form; refuse it rather than let
    // it change on its next reading. (Parts of a balanced split always read
    // back as they are.)
    if (!read.balanced) {
        const std::string written = rule.rawValue();
        const Positional again = positionalParts(written);
        if (again.parts.size() != 3 || again.parts[1] != second || again.parts[2] != last) {
            throw std::invalid_argument("Invalid rule, its parentheses do not pair up: " + std::string(text));
        }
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
    return copyWith({.order = indexing().generateKeyBetween(std::nullopt, key)});
}

}  // namespace brisel
