#pragma once

// The records in which the core's reports reach the client (log lines,
// traffic samples, connections, running proxy groups), the sort key of a
// proxy in delay order, a public-address lookup result, and the filter
// states of the connections, requests and logs views.

#include "app/enum/enum.h"
#include "app/models/date_time.h"
#include "app/models/profile_config.h"
#include "app/models/record_helpers.h"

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

// A local date-time text "YYYY-MM-DD HH:MM:SS" of now.
std::string logDateTime();

class Log {
  public:
    LogLevel logLevel = LogLevel::info;
    std::string payload;
    std::string dateTime;  // when the line was taken in, local time

    // A line of the client's own log, level info, taken now.
    static Log app(const std::string& payload);
    // "dateTime" is not read: the line is stamped with the time of reading.
    static Log fromJson(const Json& json);
    Json toJson() const;
    Log copyWith(Given<LogLevel> logLevel = {}, Given<std::string> payload = {},
                 Given<std::string> dateTime = {}) const;
    std::string toString() const;
    friend bool operator==(const Log&, const Log&) = default;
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
    std::string toString() const;
    friend bool operator==(const TrafficShow&, const TrafficShow&) = default;
};

class Traffic {
  public:
    Number up;
    Number down;

    static Traffic fromJson(const Json& json);
    Json toJson() const;
    Number speed() const { return up + down; }
    // "↑ 1.5KB/s   ↓ 0B/s"
    std::string speedText() const;
    // "1.5KB ↑ 0B ↓"
    std::string desc() const;
    std::string toString() const;
    friend bool operator==(const Traffic&, const Traffic&) = default;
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

    static Metadata fromJson(const Json& json);
    Json toJson() const;
    std::string toString() const;
    friend bool operator==(const Metadata&, const Metadata&) = default;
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

    static TrackerInfo fromJson(const Json& json);
    Json toJson() const;
    // "tcp://host/address:443", leaving out an empty host or address.
    std::string desc() const;
    // The process, followed by "(uid)" when the uid is not 0.
    std::string progressText() const;
    std::string toString() const;
    friend bool operator==(const TrackerInfo&, const TrackerInfo&) = default;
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
    TrackerInfosState copyWith(Given<std::vector<TrackerInfo>> trackerInfos = {},
                               Given<std::vector<std::string>> keywords = {}, Given<std::string> query = {},
                               Given<bool> autoScrollToEnd = {}) const;
    std::string toString() const;
    friend bool operator==(const TrackerInfosState&, const TrackerInfosState&) = default;
};

class LogsState {
  public:
    std::vector<Log> logs;
    std::vector<std::string> keywords;  // compared with level names
    std::string query;
    bool autoScrollToEnd = true;

    // The lines whose level is every keyword and that match the query.
    std::vector<Log> list() const;
    LogsState copyWith(Given<std::vector<Log>> logs = {}, Given<std::vector<std::string>> keywords = {},
                       Given<std::string> query = {}, Given<bool> autoScrollToEnd = {}) const;
    std::string toString() const;
    friend bool operator==(const LogsState&, const LogsState&) = default;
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
    // configuration words and the core's type names are accepted.
    static Group fromJson(const Json& json);
    // "type" is written as the configuration word ("select").
    Json toJson() const;
    // The member that stands for the group, given the user's chosen member.
    std::string getCurrentSelectedName(const std::string& proxyName) const;
    Group copyWith(Given<GroupType> type = {}, Given<std::vector<Proxy>> all = {},
                   Given<std::optional<std::string>> now = {}, Given<std::optional<bool>> hidden = {},
                   Given<std::optional<std::string>> testUrl = {}, Given<std::string> icon = {},
                   Given<std::string> name = {}) const;
    std::string toString() const;
    friend bool operator==(const Group&, const Group&) = default;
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
    std::string toString() const;
    friend bool operator==(const DelayState&, const DelayState&) = default;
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
    std::string toString() const;
    friend bool operator==(const IpInfo&, const IpInfo&) = default;
};

}  // namespace brisel

template <>
struct std::hash<brisel::Number> {
    std::size_t operator()(const brisel::Number& v) const { return std::hash<double>{}(v.toDouble()); }
};
template <>
struct std::hash<brisel::Log> {
    std::size_t operator()(const brisel::Log& v) const {
        return brisel::hashFields(v.logLevel, v.payload, v.dateTime);
    }
};
template <>
struct std::hash<brisel::TrafficShow> {
    std::size_t operator()(const brisel::TrafficShow& v) const { return brisel::hashFields(v.value, v.unit); }
};
template <>
struct std::hash<brisel::Traffic> {
    std::size_t operator()(const brisel::Traffic& v) const { return brisel::hashFields(v.up, v.down); }
};
template <>
struct std::hash<brisel::Metadata> {
    std::size_t operator()(const brisel::Metadata& v) const {
        return brisel::hashFields(v.uid, v.network, v.sourceIP, v.sourcePort, v.destinationIP,
                                  v.destinationPort, v.host, v.dnsMode, v.process, v.processPath,
                                  v.remoteDestination, v.sourceGeoIP, v.destinationGeoIP, v.destinationIPASN,
                                  v.sourceIPASN, v.specialRules, v.specialProxy);
    }
};
template <>
struct std::hash<brisel::TrackerInfo> {
    std::size_t operator()(const brisel::TrackerInfo& v) const {
        return brisel::hashFields(v.id, v.upload, v.download, v.start, v.metadata, v.chains, v.rule,
                                  v.rulePayload, v.downloadSpeed, v.uploadSpeed);
    }
};
template <>
struct std::hash<brisel::TrackerInfosState> {
    std::size_t operator()(const brisel::TrackerInfosState& v) const {
        return brisel::hashFields(v.trackerInfos, v.keywords, v.query, v.autoScrollToEnd);
    }
};
template <>
struct std::hash<brisel::LogsState> {
    std::size_t operator()(const brisel::LogsState& v) const {
        return brisel::hashFields(v.logs, v.keywords, v.query, v.autoScrollToEnd);
    }
};
template <>
struct std::hash<brisel::Group> {
    std::size_t operator()(const brisel::Group& v) const {
        return brisel::hashFields(v.type, v.all, v.now, v.hidden, v.testUrl, v.icon, v.name);
    }
};
template <>
struct std::hash<brisel::DelayState> {
    std::size_t operator()(const brisel::DelayState& v) const { return brisel::hashFields(v.delay, v.group); }
};
template <>
struct std::hash<brisel::IpInfo> {
    std::size_t operator()(const brisel::IpInfo& v) const { return brisel::hashFields(v.ip, v.countryCode); }
};
