#pragma once

// A point in time with microsecond precision that remembers whether it is a
// UTC time or a local one: local times are written without a zone designator,
// UTC times with "Z".

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

class DateTime {
  public:
    using Instant = std::chrono::sys_time<std::chrono::microseconds>;

    DateTime() = default;
    DateTime(Instant instant, bool utc) : instant_(instant), utc_(utc) {}

    static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool utc = false);
    // The current time as a local time.
    static DateTime now();
    // Reads an ISO 8601 date-time ("2024-01-02T03:04:05.678901Z", with a blank
    // in place of the "T", a numeric zone offset, or none for local time, or a
    // date alone). Fractions of a second beyond microseconds are dropped.
    // Throws std::invalid_argument (a format error) on anything else.
    static DateTime parse(std::string_view text);
    static std::optional<DateTime> tryParse(std::string_view text);

    Instant instant() const { return instant_; }
    bool isUtc() const { return utc_; }
    std::int64_t microsecondsSinceEpoch() const { return instant_.time_since_epoch().count(); }
    // Whole milliseconds, fractions dropped toward earlier times.
    std::int64_t millisecondsSinceEpoch() const;

    DateTime toUtc() const { return {instant_, true}; }
    DateTime toLocal() const { return {instant_, false}; }

    // "2024-01-02T03:04:05.678" (three more digits when there are
    // microseconds), with "Z" for a UTC time.
    std::string toIso8601() const;
    // "2024-01-02 03:04:05.678", with "Z" for a UTC time.
    std::string toString() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;

  private:
    std::string format(char separator) const;

    Instant instant_{};
    bool utc_ = false;
};

}  // namespace brisel

template <>
struct std::hash<brisel::DateTime> {
    std::size_t operator()(const brisel::DateTime& value) const {
        return std::hash<std::int64_t>{}(value.microsecondsSinceEpoch()) ^ (value.isUtc() ? 0x5bd1e995 : 0);
    }
};
