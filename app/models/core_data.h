#pragma once

// The records in which the core's reports reach the client (log lines,
// traffic samples, connections, running proxy groups), the sort key of a
// proxy in delay order, a public-address lookup result, and the filter
// states of the connections, requests and logs views.

#include "app/enum/enum.h"
#include "app/models/date_time.h"
#include "app/models/profile_config.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brisel {

// A JSON number kept as it was read: integer or real. 1 and 1.0 are equal.
class Number {
  public:
    Number() = default;
    Number(std::int64_t value) : value_(value) {}       // NOLINT(google-explicit-constructor)
    Number(int value) : value_(std::int64_t{value}) {}  // NOLINT(google-explicit-constructor)
    Number(double value) : value_(value) {}             // NOLINT(google-explicit-constructor)

    static Number fromJson(const Json& value, const char* key);
    Json toJson() const;

    bool isInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    double toDouble() const;
    std::string toString() const;

    friend Number operator+(const Number& a, const Number& b);
    friend bool operator==(const Number& a, const Number& b) { return a.toDouble() == b.toDouble(); }

  private:
    std::variant<std::int64_t, double> value_{std::int64_t{0}};
};

template <>
struct JsonCodec<Number> {
    static Number read(const Json& value, const char* key) { return Number::fromJson(value, key); }
    static Json write(const Number& value) { return value.toJson(); }
};

// A local date-time text "YYYY-MM-DD HH:MM:SS" of now.
std::string logDateTime();

namespace core_data_json {
// An enumeration text (or none); an unknown one fails, naming the value and
// the texts that are supported.
struct EnumListingSupported {
    template <class T>
    T read(const Json& value, const char* key) const {
        if constexpr (requires { typename T::value_type; }) {
            return readEnum<typename T::value_type>(value, key);
        } else {
            return readEnum<T>(value, key);
        }
    }
    template <class T>
    Json write(const T& value) const {
        return JsonCodec<T>::write(value);
    }
    template <BriselEnum E>
    static E readEnum(const Json& value, const char* key) {
        const std::string text = readText(value, key);
        if (const auto parsed = enumFromText<E>(text)) {
            return *parsed;
        }
        std::string supported;
        for (const E item : enumValues<E>()) {
            if (!supported.empty()) {
                supported += ", ";
            }
            supported += enumText(item);
        }
        throw RecordReadError("\"" + std::string(key) + "\": invalid value \"" + text +
                              "\"; supported: " + supported);
    }
};
inline constexpr EnumListingSupported enumListingSupported{};
// The time of reading, whatever was stored.
inline constexpr auto stampedNow =
    custom([](const Json&, const char*) { return logDateTime(); }, JsonCodec<std::string>::write,
           [](const char*) { return logDateTime(); });
// A required date-time; a text of another shape is a FormatError.
DateTime readStart(const Json& value, const char* key);
inline constexpr Required<decltype(custom(readStart, JsonCodec<DateTime>::write))> start{
    custom(readStart, JsonCodec<DateTime>::write)};
// The case-folding group type parser; written as the configuration word.
GroupType readGroupType(const Json& value, const char* key);
inline constexpr Required<decltype(custom(readGroupType, JsonCodec<GroupType>::write))> groupType{
    custom(readGroupType, JsonCodec<GroupType>::write)};
}  // namespace core_data_json

class Log {
  public:
    LogLevel logLevel = LogLevel::info;
    std::string payload;
    std::string dateTime;  // when the line was taken in, local time

    // A line of the client's own log, level info, taken now.
    static Log app(const std::string& payload);
    // "dateTime" is not read: the line is stamped with the time of reading.
    BRISEL_JSON_RECORD(Log, (logLevel, "LogLevel", core_data_json::enumListingSupported),
                       (payload, "Payload"), (dateTime, "dateTime", core_data_json::stampedNow))
};

// An amount ready for display: value with one decimal at most, and a unit.
class TrafficShow {
  public:
    std::string value;
    std::string unit;

    // Divides by 1024 while the amount is at least 1024, at most four times.
    static TrafficShow fromBytes(double bytes);
    // Value and unit with no blank between them ("1.5KB").
    std::string show() const;

    BRISEL_RECORD(TrafficShow, (value), (unit))
};

class Traffic {
  public:
    Number up;
    Number down;

    BRISEL_JSON_RECORD(Traffic, (up), (down))

    Number speed() const { return up + down; }
    // "↑ 1.5KB/s   ↓ 0B/s"
    std::string speedText() const;
    // "1.5KB ↑ 0B ↓"
    std::string desc() const;
};

class Metadata {
  public:
    std::int64_t uid = 0;
    std::string network;
    std::string sourceIP;
    std::string sourcePort;
    std::string destinationIP;
    std::string destinationPort;
    std::string host;
    std::optional<DnsMode> dnsMode;
    std::string process;
    std::string processPath;
    std::string remoteDestination;
    std::vector<std::string> sourceGeoIP;
    std::vector<std::string> destinationGeoIP;
    std::string destinationIPASN;
    std::string sourceIPASN;
    std::string specialRules;
    std::string specialProxy;

    BRISEL_JSON_RECORD(Metadata, (uid), (network), (sourceIP), (sourcePort), (destinationIP),
                       (destinationPort), (host), (dnsMode, "dnsMode", core_data_json::enumListingSupported),
                       (process), (processPath), (remoteDestination), (sourceGeoIP), (destinationGeoIP),
                       (destinationIPASN), (sourceIPASN), (specialRules), (specialProxy))
};

class TrackerInfo {
  public:
    std::string id;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    DateTime start;
    Metadata metadata;
    std::vector<std::string> chains;
    std::string rule;
    std::string rulePayload;
    std::optional<std::int64_t> downloadSpeed;
    std::optional<std::int64_t> uploadSpeed;

    BRISEL_JSON_RECORD(TrackerInfo, (id, "id", required), (upload), (download),
                       (start, "start", core_data_json::start), (metadata, "metadata", required),
                       (chains, "chains", required), (rule, "rule", required),
                       (rulePayload, "rulePayload", required), (downloadSpeed), (uploadSpeed))

    // "tcp://host/address:443", leaving out an empty host or address.
    std::string desc() const;
    // The process, followed by "(uid)" when the uid is not 0.
    std::string progressText() const;
};

class TrackerInfosState {
  public:
    std::vector<TrackerInfo> trackerInfos;
    std::vector<std::string> keywords;
    std::string query;
    bool autoScrollToEnd = true;

    // The connections that carry every keyword (in their chains or as their
    // process) and match the query.
    std::vector<TrackerInfo> list() const;
    // Whether one connection passes that filter.
    bool accepts(const TrackerInfo& info) const;

    BRISEL_RECORD(TrackerInfosState, (trackerInfos), (keywords), (query), (autoScrollToEnd))
};

class LogsState {
  public:
    std::vector<Log> logs;
    std::vector<std::string> keywords;  // compared with level names
    std::string query;
    bool autoScrollToEnd = true;

    // The lines whose level is every keyword and that match the query.
    std::vector<Log> list() const;
    // Whether one line passes that filter.
    bool accepts(const Log& log) const;

    BRISEL_RECORD(LogsState, (logs), (keywords), (query), (autoScrollToEnd))
};

// A proxy group as the running core reports it.
class Group {
  public:
    GroupType type = GroupType::Selector;
    std::vector<Proxy> all;
    std::optional<std::string> now;
    std::optional<bool> hidden;
    std::optional<std::string> testUrl;
    std::string icon;
    std::string name;

    // "type" is read with the case-folding group type parser, so both the
    // configuration words and the core's type names are accepted; it is
    // written as the configuration word ("select").
    BRISEL_JSON_RECORD(Group, (type, "type", core_data_json::groupType), (all), (now), (hidden), (testUrl),
                       (icon), (name, "name", required))

    // The member that stands for the group, given the user's chosen member.
    std::string getCurrentSelectedName(const std::string& proxyName) const;
};

// The first group with that name.
std::optional<Group> getGroup(const std::vector<Group>& groups, const std::string& groupName);

// The sort key of a proxy when a group's members are sorted by delay.
class DelayState {
  public:
    std::int64_t delay = 0;  // > 0 measured, 0 no result, < 0 failed
    bool group = false;

    // Measured fastest first, then untested, then failed; a group before a
    // proxy on equal delays.
    int compareTo(const DelayState& other) const;

    BRISEL_RECORD(DelayState, (delay), (group))
};

// The result of one public-address lookup. Each reader fails with
// FormatError("invalid json") when a key is missing, null or not text.
class IpInfo {
  public:
    std::string ip;
    std::string countryCode;

    static IpInfo fromCountryCodeJson(const Json& json);  // "ip", "country_code"
    static IpInfo fromCcJson(const Json& json);           // "ip", "cc"
    static IpInfo fromQueryJson(const Json& json);        // "query", "countryCode"
    static IpInfo fromCountryJson(const Json& json);      // "ip", "country"

    BRISEL_RECORD(IpInfo, (ip), (countryCode))
};

}  // namespace brisel

template <>
struct std::hash<brisel::Number> {
    std::size_t operator()(const brisel::Number& v) const { return std::hash<double>{}(v.toDouble()); }
};
