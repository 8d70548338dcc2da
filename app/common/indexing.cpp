/*
 * Works on keys made of a head letter, the base-62 digits whose number that letter sets, and an
 * optional fraction. A request is validated, then keyBetween prefers a bare integer that fits the
 * gap, found by stepping one up or down, and calls midpoint to lengthen a fraction only when no
 * such integer fits. The result goes through the length check again before it is returned. Faults
 * leave as std::invalid_argument by way of fail, and no state is kept between calls.
 */
#include "app/common/indexing.h"

#include "app/common/service_slot.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace brisel {
namespace {

// The digits stand in ascending byte order, so comparing two keys as strings agrees with comparing
// their digit values. keyBetween and midpoint rely on this when they use >= and < on whole
// strings.
constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 62;
// "A" followed by 26 zeros: the smallest integer part; alone it is no key.
const std::string kSmallestInteger = "A" + std::string(26, '0');

[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

int digitValue(char c) {
    const auto pos = kDigits.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// The length includes the head: "a" and "Z" give 2, "b" and "Y" give 3, "z" and "A" give 27. Above
// "a" longer integers sort later, below "Z" longer ones sort earlier, so integers of different
// lengths still compare correctly by their first byte.
std::size_t integerLength(char head) {
    if (head >= 'a' && head <= 'z') {
        return static_cast<std::size_t>(head - 'a' + 2);
    }
    if (head >= 'A' && head <= 'Z') {
        return static_cast<std::size_t>('Z' - head + 2);
    }
    fail("Invalid order key head: " + std::string(1, head));
}

std::string integerPart(const std::string& key) {
    if (key.empty()) {
        fail("Invalid order key: " + key);
    }
    // "b12V" needs three characters and gives "b12"; "b1" is too short for its head and is
    // refused.
    const std::size_t length = integerLength(key.front());
    if (length > key.size()) {
        fail("Invalid order key: " + key);
    }
    return key.substr(0, length);
}

void validateInteger(const std::string& integer) {
    if (integer.empty() || integer.size() != integerLength(integer.front())) {
        fail("Invalid integer part of order key: " + integer);
    }
}

void checkLength(std::string_view key) {
    if (key.size() > kMaxOrderKeyLength) {
        fail("Order key is too long: " + std::to_string(key.size()) + " characters, at most " +
             std::to_string(kMaxOrderKeyLength));
    }
}

void validateKey(const std::string& key) {
    // The length comes first, so that an overlong key is neither scanned nor copied into an error
    // message.
    checkLength(key);
    if (key == kSmallestInteger) {
        fail("Invalid order key: " + key);
    }
    const std::string integer = integerPart(key);
    // Every character after the head must be one of the 62 digits, otherwise
    // the midpoint arithmetic would work on meaningless values.
    for (std::size_t i = 1; i < key.size(); ++i) {
        if (digitValue(key[i]) < 0) {
            fail("Invalid order key: " + key);
        }
    }
    // Zeros at the end of a fraction are refused because no string sorts between "a1" and "a10".
    // In "a0" the zero belongs to the integer part and is allowed.
    if (key.size() > integer.size() && key.back() == '0') {
        fail("Invalid order key: " + key);
    }
}

// Adds one from the rightmost digit: "a9" gives "aA". If the carry runs past the first digit, the
// head moves on and the length changes with it: "az" gives "b00", "Yzz" gives "Z0". Empty only for
// the largest integer, "z" with all its digits "z".
std::optional<std::string> incrementInteger(const std::string& integer) {
    validateInteger(integer);
    const char head = integer.front();
    std::string digits = integer.substr(1);
    bool carry = true;
    for (std::size_t i = digits.size(); carry && i-- > 0;) {
        const int d = digitValue(digits[i]) + 1;
        if (d == kBase) {
            digits[i] = '0';
        } else {
            digits[i] = kDigits[static_cast<std::size_t>(d)];
            carry = false;
        }
    }
    if (!carry) {
        return head + digits;
    }
    // "Z" and "a" are not neighbours in ASCII, so this step cannot be made by adding one to the
    // head.
    if (head == 'Z') {
        return std::string("a0");
    }
    if (head == 'z') {
        return std::nullopt;
    }
    const char next = static_cast<char>(head + 1);
    // A head past "a" calls for one digit more than the previous head, one up to "Z" for one digit
    // less, as integerLength demands.
    if (next > 'a') {
        digits.push_back('0');
    } else {
        digits.pop_back();
    }
    return next + digits;
}

// The mirror of incrementInteger: "b00" gives "az", "a0" gives "Zz", and "Z0" gives "Yzz", one
// digit longer. Empty only for kSmallestInteger.
std::optional<std::string> decrementInteger(const std::string& integer) {
    validateInteger(integer);
    const char head = integer.front();
    std::string digits = integer.substr(1);
    bool borrow = true;
    for (std::size_t i = digits.size(); borrow && i-- > 0;) {
        const int d = digitValue(digits[i]) - 1;
        if (d == -1) {
            digits[i] = 'z';
        } else {
            digits[i] = kDigits[static_cast<std::size_t>(d)];
            borrow = false;
        }
    }
    if (!borrow) {
        return head + digits;
    }
    if (head == 'a') {
        return std::string("Zz");
    }
    if (head == 'A') {
        return std::nullopt;
    }
    const char previous = static_cast<char>(head - 1);
    if (previous < 'Z') {
        digits.push_back('z');
    } else {
        digits.pop_back();
    }
    return previous + digits;
}

// Midpoint of two fractions (digit strings without trailing zeros); an
// absent `end` stands for the end. One pass over the digits: the result is
// built as the walk goes, so long keys cost linear time and no stack.
std::string midpoint(std::string_view a, const std::optional<std::string_view>& end) {
    if (end && a >= *end) {
        fail("Second order key must be greater than the first: " + std::string(a) + ", " + std::string(*end));
    }
    if ((!a.empty() && a.back() == '0') || (end && !end->empty() && end->back() == '0')) {
        fail("Trailing zeros are not allowed: " + std::string(a) + ", " + std::string(end.value_or("")));
    }
    bool hasB = end.has_value();
    std::string_view b = end.value_or(std::string_view());
    std::string out;
    while (true) {
        if (hasB) {
            // The common prefix, reading `a` as padded with "0" on the right.
            std::size_t n = 0;
            // For a = "" and b = "01" the first round moves "0" to the output and leaves b = "1".
            // The missing digits of `a` count as zeros because a fraction means the same with
            // zeros added.
            while (n < b.size() && (n < a.size() ? a[n] : '0') == b[n]) {
                ++n;
            }
            if (n > 0) {
                out.append(b.substr(0, n));
                a.remove_prefix(std::min(n, a.size()));
                b.remove_prefix(n);
                continue;
            }
        }
        const int digitA = a.empty() ? 0 : digitValue(a.front());
        // Without an upper bound the digit limit is 62, one above the highest digit, so that "z"
        // can still be chosen.
        const int digitB = (hasB && !b.empty()) ? digitValue(b.front()) : kBase;
        if (digitB - digitA > 1) {
            // With a gap of at least two, the rounded middle lies strictly between both digits: 1
            // and 3 give 2, and 0 and 62 give 31, the digit "V". It is above digitA and so never
            // "0", which keeps the result free of a trailing zero.
            out += kDigits[static_cast<std::size_t>((digitA + digitB + 1) / 2)];
            return out;
        }
        // The digits are neighbours here. If b has more digits, its first one alone is already
        // greater than `a` and less than b: "1" and "25" give "2".
        if (hasB && b.size() > 1) {
            out += b.front();
            return out;
        }
        // Otherwise the digit of `a` is kept and the search goes on one place further: "1" and "2"
        // give "1", then "V", so "1V".
        out += kDigits[static_cast<std::size_t>(digitA)];
        if (!a.empty()) {
            a.remove_prefix(1);
        }
        // The output is now below b whatever follows, so b no longer limits the remaining digits.
        hasB = false;
    }
}

// Drops the fraction and steps to the next integer, "a1V" giving "a2", which keeps appended keys
// short. Only at the largest integer does the fraction grow instead.
std::string keyAfter(const std::string& key) {
    const std::string integer = integerPart(key);
    if (auto next = incrementInteger(integer)) {
        return *next;
    }
    return integer + midpoint(key.substr(integer.size()), std::nullopt);
}

std::string keyBetween(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a) {
        validateKey(*a);
    }
    if (b) {
        validateKey(*b);
    }
    if (a && b && *a >= *b) {
        fail("Second order key must be greater than the first: " + *a + ", " + *b);
    }
    if (!a && !b) {
        return "a0";
    }
    if (!a) {
        const std::string integer = integerPart(*b);
        const std::string fraction = b->substr(integer.size());
        if (integer == kSmallestInteger) {
            return integer + midpoint("", fraction);
        }
        // True when b has a fraction; its bare integer then sorts before it, as "a1" does before
        // "a1V".
        if (integer < *b) {
            return integer;
        }
        if (auto previous = decrementInteger(integer)) {
            // The smallest integer part alone is no key; give it a fraction.
            if (*previous == kSmallestInteger) {
                return *previous + midpoint("", std::nullopt);
            }
            return *previous;
        }
        fail("Invalid order key: " + *b);
    }
    if (!b) {
        return keyAfter(*a);
    }
    const std::string integerA = integerPart(*a);
    const std::string fractionA = a->substr(integerA.size());
    const std::string integerB = integerPart(*b);
    const std::string fractionB = b->substr(integerB.size());
    if (integerA == integerB) {
        return integerA + midpoint(fractionA, fractionB);
    }
    const auto next = incrementInteger(integerA);
    // "a1" and "a3" give "a2", and "a1" and "a2V" also give "a2". For "a1" and "a2" the next
    // integer is b itself, so the fraction of `a` is extended to "a1V".
    if (next && *next < *b) {
        return *next;
    }
    return integerA + midpoint(fractionA, std::nullopt);
}

}  // namespace

std::string Indexing::generateKeyBetween(const std::optional<std::string>& a,
                                         const std::optional<std::string>& b) const {
    std::string key = keyBetween(a, b);
    // Keys between two keys of the longest length can be one digit longer;
    // such a key could not be read back, so it is refused here.
    checkLength(key);
    return key;
}

// Converts and delegates, so both overloads give the same keys and the same exceptions. An absent
// bound stays absent; an empty string is a bound and is refused as an invalid key.
QString Indexing::generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b) const {
    const auto toStd = [](const std::optional<QString>& s) -> std::optional<std::string> {
        if (!s) {
            return std::nullopt;
        }
        return s->toStdString();
    };
    return QString::fromStdString(generateKeyBetween(toStd(a), toStd(b)));
}

// Each key is made from the one before it, so the order of the steps is the order of the list. The
// 62nd key is "az" and the 63rd "b00". A count below one gives an empty list.
std::vector<std::string> Indexing::generateNKeysBetween(int count) const {
    std::vector<std::string> keys;
    if (count < 1) {
        return keys;
    }
    keys.reserve(static_cast<std::size_t>(count));
    keys.emplace_back("a0");
    for (int i = 1; i < count; ++i) {
        validateKey(keys.back());
        keys.push_back(keyAfter(keys.back()));
    }
    return keys;
}

const Indexing& indexing() { return ServiceSlot<Indexing>::require("indexing()"); }

}  // namespace brisel
