#include "app/models/rule.h"

#include "app/common/indexing.h"
#include "app/common/snowflake.h"

#include <array>
#include <cstring>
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
    if (text.empty()) {
        return text;
    }
    // Most parts start and end with a printable ASCII character.
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    if (first < 0x80 && last < 0x80 && !isWhiteSpace(first) && !isWhiteSpace(last)) {
        return text;
    }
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

// The parts of a rule text. A rule has a handful of parts, kept in place;
// only a text of more than eight goes to the heap.
class PartList {
  public:
    void push_back(std::string_view part) {
        if (size_ < inline_.size()) {
            inline_[size_] = part;
        } else {
            if (more_.empty()) {
                more_.assign(inline_.begin(), inline_.end());
            }
            more_.push_back(part);
        }
        ++size_;
    }
    void clear() {
        size_ = 0;
        more_.clear();
    }
    std::size_t size() const { return size_; }
    const std::string_view* begin() const { return size_ <= inline_.size() ? inline_.data() : more_.data(); }
    const std::string_view* end() const { return begin() + size_; }
    std::string_view operator[](std::size_t i) const { return begin()[i]; }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size_ - 1]; }

  private:
    std::array<std::string_view, 8> inline_;
    std::vector<std::string_view> more_;
    std::size_t size_ = 0;
};

void splitAtEveryComma(std::string_view text, PartList& parts) {
    parts.clear();
    const char* start = text.data();
    const char* const end = start + text.size();
    while (const void* comma = std::memchr(start, ',', static_cast<std::size_t>(end - start))) {
        const char* at = static_cast<const char*>(comma);
        parts.push_back(std::string_view(start, static_cast<std::size_t>(at - start)));
        start = at + 1;
    }
    parts.push_back(std::string_view(start, static_cast<std::size_t>(end - start)));
}

bool contains(std::string_view text, char c) { return std::memchr(text.data(), c, text.size()) != nullptr; }

// Splits at the commas that stand outside parentheses, so "AND,((A,b),(C,d)),X"
// gives three parts. When the parentheses do not balance (a "(" is never
// closed, or a ")" closes nothing) they carry no structure: the text is split
// at every comma, so a pattern such as "a(b" stays one part. Answers whether
// the parentheses balanced.
bool splitParts(std::string_view text, PartList& parts) {
    if (!contains(text, '(') && !contains(text, ')')) {
        splitAtEveryComma(text, parts);
        return true;
    }
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                splitAtEveryComma(text, parts);
                return false;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (depth != 0) {
        splitAtEveryComma(text, parts);
        return false;
    }
    parts.push_back(text.substr(start));
    return true;
}

struct Positional {
    PartList parts;
    bool balanced = true;
    bool src = false;
    bool noResolve = false;
};

void positionalParts(std::string_view text, Positional& out) {
    PartList split;
    out.balanced = splitParts(text, split);
    for (const std::string_view part : split) {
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
    Rule rule;
    parseInto(rule, text, id);
    return rule;
}

void Rule::parseInto(Rule& rule, std::string_view text, std::optional<std::int64_t> id) {
    rule.id = Snowflake::buildId(id);
    rule.ruleAction = RuleAction::DOMAIN;
    rule.content.reset();
    rule.ruleProvider.reset();
    rule.subRule.reset();
    rule.order.reset();
    rule.noResolve = false;
    rule.src = false;
    if (text.empty()) {
        rule.ruleTarget = "DIRECT";
        return;
    }
    Positional read;
    positionalParts(text, read);
    const PartList& positional = read.parts;
    if (positional.size() < 2) {
        throw std::invalid_argument("Invalid rule: " + std::string(text));
    }
    rule.src = read.src;
    rule.noResolve = read.noResolve;
    rule.ruleAction = ruleActionFromValue(positional.front()).value_or(RuleAction::DOMAIN);
    const std::string_view second = positional[1];
    const std::string_view last = positional.back();
    rule.ruleTarget.reset();
    if (rule.ruleAction == RuleAction::RULE_SET) {
        rule.ruleProvider.emplace(second);
    } else {
        rule.content.emplace(second);
    }
    if (rule.ruleAction == RuleAction::SUB_RULE) {
        rule.subRule.emplace(last);
    } else {
        rule.ruleTarget.emplace(last);
    }
    // Parts split at every comma can pair up once the parts between them are
    // dropped: "DOMAIN,(a,(,b)" gives "(a" and "b)", which written back read
    // as one part. Such a rule has no text form; refuse it rather than let
    // it change on its next reading. (Parts of a balanced split always read
    // back as they are.)
    if (!read.balanced) {
        const std::string written = rule.rawValue();
        Positional again;
        positionalParts(written, again);
        if (again.parts.size() != 3 || again.parts[1] != second || again.parts[2] != last) {
            throw std::invalid_argument("Invalid rule, its parentheses do not pair up: " + std::string(text));
        }
    }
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
