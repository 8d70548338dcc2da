/*
 * Reads Set-Cookie header values into name and value pairs. parseAll() cuts each header into
 * cookies with splitCookies() and passes each part to parseCookie(), which drops a malformed
 * cookie whole instead of repairing it. Attributes are checked for form and then discarded, so an
 * expiry date in the past does not remove a cookie. The helpers work on views into the header
 * text; only a finished Cookie owns its strings.
 */
#include "app/custom/service/set_cookie.h"

#include <chrono>
#include <cstdint>

namespace brisel::set_cookie {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Characters allowed in a cookie name: printable ASCII without space or separators. The unsigned
// copy makes bytes from 0x80 up compare as large values, so they are refused too.
bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) {
        return false;
    }
    static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={}";
    return kSeparators.find(c) == std::string_view::npos;
}

// Characters allowed in a value. The gaps between the ranges leave out the double quote (0x22),
// comma (0x2c), semicolon (0x3b) and backslash (0x5c), besides space and control characters.
bool isCookieOctet(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x21 || (u >= 0x23 && u <= 0x2b) || (u >= 0x2d && u <= 0x3a) || (u >= 0x3c && u <= 0x5b) ||
           (u >= 0x5d && u <= 0x7e);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

// A "-"-optional run of digits, as Max-Age takes it.
bool isInteger(std::string_view text) {
    // A lone "-" is left empty by this and refused below. The number is never converted, so its
    // length cannot overflow anything.
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

// The colon (0x3a) is not a delimiter, so "07:28:00" stays one token, while "-" is one, so
// "06-Nov-94" falls into three.
bool isDateDelimiter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2f) || (u >= 0x3b && u <= 0x40) || (u >= 0x5b && u <= 0x60) ||
           (u >= 0x7b && u <= 0x7e);
}

// 1 to `most` digits at the start of `token`, then nothing or a non-digit.
std::optional<int> leadingNumber(std::string_view token, std::size_t least, std::size_t most) {
    std::size_t count = 0;
    int value = 0;
    while (count < token.size() && isDigit(token[count])) {
        // Another digit after `most` refuses the token instead of cutting it: with most = 2,
        // "2015" is no day, while "21st" gives 21. The limit also keeps value far from overflow.
        if (count == most) {
            return std::nullopt;
        }
        value = value * 10 + (token[count] - '0');
        ++count;
    }
    if (count < least) {
        return std::nullopt;
    }
    return value;
}

struct Time {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Reads hours, minutes and seconds of one or two digits each, joined by colons; text after the
// seconds is allowed unless it starts with a digit. Ranges are not checked here, so "99:00:00"
// passes and is refused by parseCookieDate().
std::optional<Time> timeOf(std::string_view token) {
    Time time;
    int* parts[] = {&time.hour, &time.minute, &time.second};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t count = 0;
        int value = 0;
        while (at < token.size() && isDigit(token[at]) && count < 2) {
            value = value * 10 + (token[at] - '0');
            ++at;
            ++count;
        }
        if (count == 0) {
            return std::nullopt;
        }
        *parts[i] = value;
        if (i < 2) {
            if (at >= token.size() || token[at] != ':') {
                return std::nullopt;
            }
            ++at;
        }
    }
    if (at < token.size() && isDigit(token[at])) {
        return std::nullopt;
    }
    return time;
}

}  // namespace

// Splits a header that joins several cookies with commas. A comma separates only when a name
// directly followed by "=" comes after it, because dates contain commas as well. In "a=1;
// Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2" the first comma is followed by "21" and a space, so
// it stays; the second is followed by "b=", so two parts result. The parts are views, so the
// header must outlive them.
std::vector<std::string_view> splitCookies(std::string_view header) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] != ',') {
            continue;
        }
        std::size_t j = i + 1;
        while (j < header.size() && isSpace(header[j])) {
            ++j;
        }
        const std::size_t nameStart = j;
        while (j < header.size() && header[j] != ';' && header[j] != ',' && header[j] != '=' &&
               !isSpace(header[j])) {
            ++j;
        }
        if (j > nameStart && j < header.size() && header[j] == '=') {
            out.push_back(trimmed(header.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last part is added without a test, so an empty header gives one empty part, which
    // parseCookie() refuses for lack of "=".
    out.push_back(trimmed(header.substr(start)));
    return out;
}

// Gives seconds since 1970-01-01 UTC, or none. Each token fills the first field still open that
// accepts it, and tokens that fit nowhere, such as "Wed" or "GMT", are ignored. "Wed, 21 Oct 2015
// 07:28:00 GMT" gives day 21, month 10, year 2015 and the time, thus 16729 days * 86400 + 26880 =
// 1445412480.
std::optional<long long> parseCookieDate(std::string_view text) {
    std::optional<Time> time;
    std::optional<int> day;
    std::optional<int> month;
    std::optional<int> year;
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isDateDelimiter(text[at])) {
            ++at;
        }
        const std::size_t begin = at;
        while (at < text.size() && !isDateDelimiter(text[at])) {
            ++at;
        }
        const std::string_view token = text.substr(begin, at - begin);
        // Happens only when delimiters end the text; the loop then stops, as `at` is at the end.
        if (token.empty()) {
            continue;
        }
        // The time must be tried before the day: leadingNumber() would take 7 from "07:28:00" as a
        // day.
        if (!time) {
            if (auto found = timeOf(token)) {
                time = found;
                continue;
            }
        }
        if (!day) {
            if (auto found = leadingNumber(token, 1, 2)) {
                day = found;
                continue;
            }
        }
        // Only the first three letters count, so "October" is read like "Oct".
        if (!month && token.size() >= 3) {
            bool matched = false;
            for (int m = 0; m < 12; ++m) {
                if (equalsIgnoringCase(token.substr(0, 3), kMonths[m])) {
                    month = m + 1;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                continue;
            }
        }
        if (!year) {
            if (auto found = leadingNumber(token, 2, 4)) {
                year = found;
                continue;
            }
        }
    }
    if (!time || !day || !month || !year) {
        return std::nullopt;
    }
    int fullYear = *year;
    // Two-digit years are placed between 1970 and 2069: 94 becomes 1994 and 15 becomes 2015.
    // Three-digit years stay as they are and fail the 1601 limit below.
    if (fullYear >= 70 && fullYear <= 99) {
        fullYear += 1900;
    } else if (fullYear >= 0 && fullYear <= 69) {
        fullYear += 2000;
    }
    if (*day < 1 || *day > 31 || fullYear < 1601 || time->hour > 23 || time->minute > 59 ||
        time->second > 59) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{fullYear}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // The check above lets day 31 through for any month; this one refuses dates such as 30
    // February.
    if (!date.ok()) {
        return std::nullopt;
    }
    const long long days = sys_days(date).time_since_epoch().count();
    return days * 86400LL + time->hour * 3600LL + time->minute * 60LL + time->second;
}

std::optional<Cookie> parseCookie(std::string_view part) {
    const std::size_t semicolon = part.find(';');
    const std::string_view pair = trimmed(part.substr(0, semicolon));
    // The first "=" divides the pair, so a value may contain more of them: "key=ab==" gives
    // "ab==".
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = trimmed(pair.substr(0, equals));
    std::string_view value = trimmed(pair.substr(equals + 1));
    if (name.empty()) {
        return std::nullopt;
    }
    for (const char c : name) {
        if (!isTokenChar(c)) {
            return std::nullopt;
        }
    }
    // The size test keeps a lone quote from counting as both ends; it stays in the value and is
    // refused below.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    for (const char c : value) {
        if (!isCookieOctet(c)) {
            return std::nullopt;
        }
    }
    // Walks the attributes only to validate them. One control character, unreadable Expires or
    // non-integer Max-Age discards the whole cookie; unknown attributes and the empty one after a
    // trailing ";" pass.
    if (semicolon != std::string_view::npos) {
        std::string_view rest = part.substr(semicolon + 1);
        while (true) {
            const std::size_t next = rest.find(';');
            const std::string_view attribute = trimmed(rest.substr(0, next));
            for (const char c : attribute) {
                const auto u = static_cast<unsigned char>(c);
                if (u < 0x20 || u == 0x7f) {
                    return std::nullopt;
                }
            }
            const std::size_t sign = attribute.find('=');
            const std::string_view attributeName = trimmed(attribute.substr(0, sign));
            const std::string_view attributeValue =
                sign == std::string_view::npos ? std::string_view() : trimmed(attribute.substr(sign + 1));
            // An Expires without a value arrives as empty text, which is no date, so it refuses
            // the cookie too.
            if (equalsIgnoringCase(attributeName, "expires") && !parseCookieDate(attributeValue)) {
                return std::nullopt;
            }
            if (equalsIgnoringCase(attributeName, "max-age") && !isInteger(attributeValue)) {
                return std::nullopt;
            }
            if (next == std::string_view::npos) {
                break;
            }
            rest = rest.substr(next + 1);
        }
    }
    return Cookie{std::string(name), std::string(value)};
}

// Keeps the order of the headers and of the cookies in them, duplicates included; a caller that
// lets the last of a name win relies on this.
std::vector<Cookie> parseAll(const QList<QByteArray>& headerValues) {
    std::vector<Cookie> out;
    for (const QByteArray& header : headerValues) {
        const std::string_view text(header.constData(), static_cast<std::size_t>(header.size()));
        for (const std::string_view part : splitCookies(text)) {
            if (auto cookie = parseCookie(part)) {
                out.push_back(std::move(*cookie));
            }
        }
    }
    return out;
}

}  // namespace brisel::set_cookie
