/*
 * Turns date-time text into an instant and back, with a flag for whether the value is shown as UTC
 * or local. Parsing walks the text once with a cursor, collects calendar fields, checks their
 * ranges and counts seconds since the epoch, shifted by a zone offset where one applies. Writing
 * goes the other way: the instant is split into the same fields, moved to local time first unless
 * the value is UTC. Malformed text ends in one kind of exception, which tryParse turns into an
 * empty result.
 */
#include "app/models/date_time.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace brisel {

namespace {

using namespace std::chrono;

// The defaults stand for midnight, so a text with a date alone, or with only an hour, leaves the
// remaining time fields at zero.
struct Fields {
    int year = 0;
    unsigned month = 1;
    unsigned day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t micros = 0;
};

[[noreturn]] void badDate(std::string_view text) {
    throw std::invalid_argument("Invalid date format: " + std::string(text));
}

// Seconds east of UTC of the local zone at the given instant.
long localOffsetAt(std::int64_t epochSeconds) {
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

Fields fieldsOf(DateTime::Instant instant, bool utc) {
    std::int64_t micros = instant.time_since_epoch().count();
    // Integer division rounds toward zero, so negative counts are rounded down by hand to keep the
    // fraction within 0 to 999999. For -1 this gives (1 + 999999) / 1000000 = 1, hence second -1
    // and fraction 999999.
    std::int64_t seconds = micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
    const std::int64_t fraction = micros - seconds * 1'000'000;
    if (!utc) {
        // The shifted count is no longer the true instant: it makes the UTC calendar steps below
        // yield the local wall clock. The offset is in whole seconds, so the fraction stays valid.
        seconds += localOffsetAt(seconds);
    }
    const sys_seconds wall{std::chrono::seconds(seconds)};
    const auto days = floor<std::chrono::days>(wall);
    const year_month_day ymd{days};
    const hh_mm_ss<std::chrono::seconds> hms{wall - days};
    Fields f;
    f.year = static_cast<int>(ymd.year());
    f.month = static_cast<unsigned>(ymd.month());
    f.day = static_cast<unsigned>(ymd.day());
    f.hour = static_cast<int>(hms.hours().count());
    f.minute = static_cast<int>(hms.minutes().count());
    f.second = static_cast<int>(hms.seconds().count());
    f.micros = fraction;
    return f;
}

// Cursor over the text being parsed. It holds only a view, so the text must outlive it. At the end
// peek gives a null character, which is no digit, so digits throws there instead of reading on.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool isDigit() const { return peek() >= '0' && peek() <= '9'; }
    // Exactly `count` digits.
    int digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!isDigit()) {
                badDate(text_);
            }
            value = value * 10 + (text_[pos_++] - '0');
        }
        return value;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t micros, bool utc) {
    return {Instant{microseconds(micros)}, utc};
}

DateTime DateTime::now() { return {time_point_cast<microseconds>(system_clock::now()), false}; }

std::int64_t DateTime::millisecondsSinceEpoch() const {
    // A plain duration cast would round toward zero; floor turns -1 microsecond into -1
    // millisecond, not 0.
    return floor<milliseconds>(instant_).time_since_epoch().count();
}

DateTime DateTime::parse(std::string_view text) {
    Reader r(text);
    Fields f;
    int sign = 1;
    if (r.take('-')) {
        sign = -1;
    } else {
        r.take('+');
    }
    f.year = sign * r.digits(4);
    // A dash after the year makes the second one mandatory: "20240102" and "2024-01-02" pass,
    // "2024-0102" does not.
    const bool extended = r.take('-');
    f.month = static_cast<unsigned>(r.digits(2));
    if (extended && !r.take('-')) {
        badDate(text);
    }
    f.day = static_cast<unsigned>(r.digits(2));
    bool utc = false;
    std::optional<long> offsetSeconds;
    if (!r.atEnd()) {
        if (!r.take('T') && !r.take('t') && !r.take(' ')) {
            badDate(text);
        }
        f.hour = r.digits(2);
        if (r.take(':') || r.isDigit()) {
            f.minute = r.digits(2);
            if (r.take(':') || r.isDigit()) {
                f.second = r.digits(2);
                if (r.take('.') || r.take(',')) {
                    if (!r.isDigit()) {
                        badDate(text);
                    }
                    int count = 0;
                    std::int64_t micros = 0;
                    while (r.isDigit()) {
                        const int digit = r.digits(1);
                        // Digits after the sixth are still consumed, or the end check below would
                        // reject the text. Short fractions are padded afterwards: ".5" becomes 5,
                        // then five times ten, 500000.
                        if (count < 6) {
                            micros = micros * 10 + digit;
                        }
                        ++count;
                    }
                    for (; count < 6; ++count) {
                        micros *= 10;
                    }
                    f.micros = micros;
                }
            }
        }
        r.take(' ');
        if (r.take('Z') || r.take('z')) {
            utc = true;
        } else if (r.peek() == '+' || r.peek() == '-') {
            const long offSign = r.take('-') ? -1 : (r.take('+'), 1);
            const int hours = r.digits(2);
            int minutes = 0;
            if (r.take(':') || r.isDigit()) {
                minutes = r.digits(2);
            }
            // An offset also marks the value as UTC: "12:00+02:00" gives 7200 seconds, is held as
            // 10:00 and written with "Z".
            offsetSeconds = offSign * (hours * 3600L + minutes * 60L);
            utc = true;
        }
        if (!r.atEnd()) {
            badDate(text);
        }
    }
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 24 || f.minute > 59 ||
        f.second > 59) {
        badDate(text);
    }
    // A day past the end of its month runs on into the next, so 30 February 2024 becomes 1 March.
    // Hour 24 likewise carries into the following day.
    const sys_days days{year{f.year} / month{f.month} / day{f.day}};
    const std::int64_t wallSeconds = duration_cast<seconds>(days.time_since_epoch()).count() +
                                     f.hour * 3600LL + f.minute * 60LL + f.second;
    std::int64_t epochSeconds = wallSeconds;
    if (offsetSeconds) {
        epochSeconds -= *offsetSeconds;
    } else if (!utc) {
        // Local wall-clock time: find the instant whose local time it is.
        std::int64_t guess = wallSeconds - localOffsetAt(wallSeconds);
        guess = wallSeconds - localOffsetAt(guess);
        epochSeconds = guess;
    }
    return fromMicrosecondsSinceEpoch(epochSeconds * 1'000'000 + f.micros, utc);
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
    try {
        return parse(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::string DateTime::format(char separator) const {
    const Fields f = fieldsOf(instant_, utc_);
    char buf[96];
    const char* yearFormat = f.year < 0 ? "-%06d" : (f.year >= 10000 ? "+%06d" : "%04d");
    int n = std::snprintf(buf, sizeof buf, yearFormat, f.year < 0 ? -f.year : f.year);
    n += std::snprintf(buf + n, sizeof buf - n, "-%02u-%02u%c%02d:%02d:%02d.%03lld", f.month, f.day,
                       separator, f.hour, f.minute, f.second, static_cast<long long>(f.micros / 1000));
    // The fraction is written in two groups of three: 678901 gives ".678" and then "901", while
    // 678000 stops after ".678".
    if (f.micros % 1000 != 0) {
        n += std::snprintf(buf + n, sizeof buf - n, "%03lld", static_cast<long long>(f.micros % 1000));
    }
    std::string out(buf, static_cast<std::size_t>(n));
    if (utc_) {
        out += 'Z';
    }
    return out;
}

std::string DateTime::toIso8601() const { return format('T'); }
std::string DateTime::toString() const { return format(' '); }

}  // namespace brisel
