#include "app/common/yaml/yaml.h"

#include "app/common/service_slot.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace brisel {
namespace {

using Value = Yaml::Value;

// Quoted keys longer than this go in the explicit "? key" form: YAML limits
// an implicit key to 1024 characters, quotes included.
constexpr std::size_t kImplicitKeyLimit = 1000;

// Decodes one UTF-8 sequence at `i`; returns its length, 0 when invalid.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

[[noreturn]] void invalidUtf8() { throw std::invalid_argument("text is not valid UTF-8"); }

// Code points that must be escaped inside a double-quoted scalar (besides the
// quote and the backslash) and that rule out the literal block form.
bool needsEscape(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0xFEFF;
}

void appendHex(std::string& out, const char* prefix, char32_t cp, int digits) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kHex[(cp >> shift) & 0xF];
    }
}

void writeQuoted(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(text, i, cp);
        if (len == 0) {
            invalidUtf8();
        }
        if (!needsEscape(cp)) {
            out.append(text.substr(i, len));
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp <= 0xFF) {
            appendHex(out, "\\x", cp, 2);
        } else {
            appendHex(out, "\\u", cp, 4);
        }
        i += len;
    }
    out += '"';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A run of digits (and the underscores some readers allow between them) from
// `i`; answers where it ends and whether it held a digit.
std::size_t digitRun(std::string_view text, std::size_t i, bool& sawDigit,
                     bool (*isDigitOf)(char) = isDigit) {
    while (i < text.size() && (isDigitOf(text[i]) || text[i] == '_')) {
        sawDigit = sawDigit || isDigitOf(text[i]);
        ++i;
    }
    return i;
}

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool isBinaryDigit(char c) { return c == '0' || c == '1'; }

// Whether a plain scalar reads as a number in the YAML readers a
// configuration meets (the 1.2 core schema, and the 1.1 forms: underscores,
// binary, base 60): integers in any base, decimals with or without fraction
// and exponent, infinities and not-a-number.
bool isNumber(std::string_view text) {
    std::string_view t = text;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        t.remove_prefix(1);
    }
    if (t.empty()) {
        return false;
    }
    for (const std::string_view special : {".inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN"}) {
        if (t == special) {
            return true;
        }
    }
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
        bool (*of)(char) = t[1] == 'x' ? isHexDigit : t[1] == 'o' ? isOctalDigit : isBinaryDigit;
        bool sawDigit = false;
        return digitRun(t, 2, sawDigit, of) == t.size() && sawDigit;
    }
    bool sawDigit = false;
    std::size_t i = digitRun(t, 0, sawDigit);
    // Base 60: 1:30, 190:20:30.15
    if (sawDigit && i < t.size() && t[i] == ':') {
        while (i < t.size() && t[i] == ':') {
            const std::size_t start = ++i;
            while (i < t.size() && isDigit(t[i]) && i - start < 2) {
                ++i;
            }
            if (i == start || (i - start == 2 && t[start] > '5')) {
                return false;
            }
        }
        if (i < t.size() && t[i] == '.') {
            bool fraction = false;
            i = digitRun(t, i + 1, fraction);
        }
        return i == t.size();
    }
    if (i < t.size() && t[i] == '.') {
        i = digitRun(t, i + 1, sawDigit);
    }
    if (!sawDigit) {
        return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < t.size() && isDigit(t[i])) {
            ++i;
        }
        if (i == start) {
            return false;
        }
    }
    return i == t.size();
}

// A key is written bare unless it would read as something else: the words
// true, false and null (in the cases YAML reads them), a lone "~", "?", ":" or
// "-", a number, leading or trailing white space, a line break, a leading flow
// or indicator character, "- " or "? " at the start, a colon followed by white
// space or ending the key, and white space followed by "#". Besides those,
// what cannot stand in a plain scalar at all is quoted too: characters that
// need an escape, a document marker ("--- ", "... ") at the start, the merge
// key "<<", and keys too long for the implicit form.
bool isBareKey(std::string_view key) {
    if (key.empty() || key.size() > kImplicitKeyLimit) {
        return false;
    }
    static constexpr std::array<std::string_view, 14> kWords = {
        "true", "True", "TRUE", "false", "False", "FALSE", "null", "Null", "NULL", "~", "?", ":", "-", "<<"};
    for (const auto word : kWords) {
        if (key == word) {
            return false;
        }
    }
    if (isNumber(key)) {
        return false;
    }
    if (isBlank(key.front()) || isBlank(key.back())) {
        return false;
    }
    static constexpr std::string_view kLeadingIndicators = ",[]{}#&*!|>'\"%@`";
    if (kLeadingIndicators.find(key.front()) != std::string_view::npos) {
        return false;
    }
    if ((key.front() == '-' || key.front() == '?') && key.size() > 1 && isBlank(key[1])) {
        return false;
    }
    for (const std::string_view marker : {"---", "..."}) {
        if (key.starts_with(marker) && (key.size() == 3 || isBlank(key[3]))) {
            return false;
        }
    }
    if (key.back() == ':') {
        return false;
    }
    std::size_t i = 0;
    while (i < key.size()) {
        const char c = key[i];
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            if (c == ':' && i + 1 < key.size() && isBlank(key[i + 1])) {
                return false;
            }
            if (c == '#' && i > 0 && isBlank(key[i - 1])) {
                return false;
            }
            // Line breaks and other control characters; a tab inside the
            // key is plain white space.
            if ((b < 0x20 && c != '\t') || b == 0x7F) {
                return false;
            }
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(key, i, cp);
        if (len == 0 || needsEscape(cp)) {
            return false;
        }
        i += len;
    }
    return true;
}

struct TextShape {
    bool literal = false;    // can be written as a literal block
    bool indicator = false;  // the block needs an explicit indentation indicator
};

// A text holding a line feed is written as a literal block when nothing in it
// needs an escape and it has content besides line feeds; otherwise it stays
// double-quoted. The indentation indicator is needed when blanks come before
// the first character that is neither a blank nor a line feed, since readers
// would otherwise take those blanks as indentation.
TextShape shapeOf(std::string_view text) {
    TextShape shape;
    bool hasLineFeed = false;
    bool hasContent = false;
    bool seenNonBlank = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            hasLineFeed = true;
            ++i;
            continue;
        }
        hasContent = true;
        if (b == ' ') {
            if (!seenNonBlank) {
                shape.indicator = true;
            }
            ++i;
            continue;
        }
        seenNonBlank = true;
        if (b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(text, i, cp);
        if (len == 0) {
            invalidUtf8();
        }
        if (needsEscape(cp)) {
            return {};
        }
        i += len;
    }
    shape.literal = hasLineFeed && hasContent;
    return shape;
}

void appendFloat(std::string& out, double d) {
    if (std::isnan(d)) {
        out += ".nan";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-.inf" : ".inf";
        return;
    }
    std::array<char, 64> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d);
    std::string_view digits(buf.data(), static_cast<std::size_t>(end - buf.data()));
    // Keep the value a float for every reader: always a fraction part.
    const auto exp = digits.find('e');
    if (digits.find('.') != std::string_view::npos) {
        out.append(digits);
    } else if (exp == std::string_view::npos) {
        out.append(digits);
        out += ".0";
    } else {
        out.append(digits.substr(0, exp));
        out += ".0";
        out.append(digits.substr(exp));
    }
}

template <class Int>
void appendInt(std::string& out, Int n) {
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), n);
    out.append(buf.data(), end);
}

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}

    void document(const Value& value) {
        if (value.is_object() && !value.empty()) {
            map(value, 0, false);
        } else if (value.is_array() && !value.empty()) {
            sequence(value, 0, false);
        } else if (value.is_string()) {
            // A root literal block could meet document markers; keep it quoted.
            writeQuoted(out_, value.get_ref<const std::string&>());
            out_ += '\n';
        } else {
            scalar(value, 0, false);
        }
    }

  private:
    void spaces(int count) { out_.append(static_cast<std::size_t>(count), ' '); }

    void map(const Value& value, int indent, bool firstInline) {
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!(first && firstInline)) {
                spaces(indent);
            }
            first = false;
            key(it.key(), indent);
            entryValue(it.value(), indent);
        }
    }

    void sequence(const Value& value, int indent, bool firstInline) {
        bool first = true;
        for (const auto& item : value) {
            if (!(first && firstInline)) {
                spaces(indent);
            }
            first = false;
            out_ += '-';
            if (item.is_object() && !item.empty()) {
                out_ += ' ';
                map(item, indent + 2, true);
            } else if (item.is_array() && !item.empty()) {
                out_ += ' ';
                sequence(item, indent + 2, true);
            } else {
                scalar(item, indent, true);
            }
        }
    }

    void key(const std::string& text, int indent) {
        if (isBareKey(text)) {
            out_ += text;
            out_ += ':';
            return;
        }
        const std::size_t start = out_.size();
        writeQuoted(out_, text);
        if (out_.size() - start <= kImplicitKeyLimit) {
            out_ += ':';
            return;
        }
        out_.insert(start, "? ");
        out_ += '\n';
        spaces(indent);
        out_ += ':';
    }

    // Writes what follows "key:" or "-": a nested block on the next lines, or
    // a blank and a scalar. `indent` is the column of the key or hyphen.
    void entryValue(const Value& value, int indent) {
        if (value.is_object() && !value.empty()) {
            out_ += '\n';
            map(value, indent + 2, false);
        } else if (value.is_array() && !value.empty()) {
            out_ += '\n';
            sequence(value, indent + 2, false);
        } else {
            scalar(value, indent, true);
        }
    }

    void scalar(const Value& value, int indent, bool leadingBlank) {
        if (leadingBlank) {
            out_ += ' ';
        }
        switch (value.type()) {
            case Value::value_t::null:
                out_ += "null";
                break;
            case Value::value_t::boolean:
                out_ += value.get<bool>() ? "true" : "false";
                break;
            case Value::value_t::number_integer:
                appendInt(out_, value.get<std::int64_t>());
                break;
            case Value::value_t::number_unsigned:
                appendInt(out_, value.get<std::uint64_t>());
                break;
            case Value::value_t::number_float:
                appendFloat(out_, value.get<double>());
                break;
            case Value::value_t::object:
                out_ += "{}";
                break;
            case Value::value_t::array:
                out_ += "[]";
                break;
            case Value::value_t::string:
                text(value.get_ref<const std::string&>(), indent);
                return;
            case Value::value_t::binary:
            case Value::value_t::discarded:
                throw std::invalid_argument("value has no YAML form");
        }
        out_ += '\n';
    }

    void text(std::string_view text, int indent) {
        const TextShape shape = shapeOf(text);
        if (!shape.literal) {
            writeQuoted(out_, text);
            out_ += '\n';
            return;
        }
        std::string_view body = text;
        char chomp = '-';
        if (body.ends_with('\n')) {
            body.remove_suffix(1);
            chomp = body.ends_with('\n') ? '+' : ' ';
        }
        out_ += '|';
        if (shape.indicator) {
            out_ += '2';
        }
        if (chomp != ' ') {
            out_ += chomp;
        }
        out_ += '\n';
        std::size_t start = 0;
        while (true) {
            const std::size_t end = body.find('\n', start);
            const std::string_view line =
                body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (!line.empty()) {
                spaces(indent + 2);
                out_.append(line);
            }
            out_ += '\n';
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
    }

    std::string& out_;
};

}  // namespace

const Yaml& Yaml::instance() { return ServiceSlot<Yaml>::require("Yaml::instance()"); }

std::string Yaml::encode(const Value& value) const { return encode(value, 0); }

std::string Yaml::encode(const Value& value, std::size_t expectedBytes) const {
    std::string out;
    out.reserve(expectedBytes);
    Writer(out).document(value);
    return out;
}

}  // namespace brisel
