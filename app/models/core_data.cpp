/*
 * Carries numbers, log lines, connections, groups and address lookups between JSON, typed records
 * and display text. Byte counts travel as a Number, become a double, and pass through
 * TrafficShow::fromBytes to gain a unit. The two filter states share one pattern: list() copies,
 * in stored order, whatever accepts() lets through. Readers throw on unsuitable input and name the
 * offending key where they can, and no function here keeps state between calls.
 */
#include "app/models/core_data.h"

#include "app/common/num_ext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unordered_set>

namespace brisel {

namespace {

// An empty needle is found at position 0, so it matches every haystack.
bool containsText(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

std::string trimmedText(std::string_view text) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    // Emptiness is tested first because front() and back() are undefined on an empty view. An
    // all-blank text is used up by this loop and gives "".
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The key names are parameters because the lookup replies differ only in those. Both texts must be
// read before a record is returned, so a half-filled one never gets out.
IpInfo readIpInfo(const Json& json, const char* ipKey, const char* countryKey) {
    const auto text = [&](const char* key) -> std::string {
        if (!json.is_object()) {
            throw FormatError("invalid json");
        }
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) {
            throw FormatError("invalid json");
        }
        return it->get<std::string>();
    };
    IpInfo info;
    info.ip = text(ipKey);
    info.countryCode = text(countryKey);
    return info;
}

}  // namespace

// ---- Number ---------------------------------------------------------------------

Number Number::fromJson(const Json& value, const char* key) {
    // The JSON library counts signed and unsigned integers here, and 1.0 as a float, so the kind
    // is kept for toJson(). A text such as "12" is refused, not converted.
    if (value.is_number_integer()) {
        return Number(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        return Number(value.get<double>());
    }
    throw RecordReadError(std::string("\"") + key + "\": expected a number, got " + value.type_name());
}

Json Number::toJson() const {
    return isInteger() ? Json(std::get<std::int64_t>(value_)) : Json(std::get<double>(value_));
}

// Equality and the hash both go through this conversion, which is why 1 and 1.0 compare equal and
// hash alike. Integers beyond 2^53 may be rounded by it.
double Number::toDouble() const {
    return isInteger() ? static_cast<double>(std::get<std::int64_t>(value_)) : std::get<double>(value_);
}

std::string Number::toString() const {
    return isInteger() ? std::to_string(std::get<std::int64_t>(value_)) : fieldText(std::get<double>(value_));
}

Number operator+(const Number& a, const Number& b) {
    // Two integers are added as integers, so 1 + 2 stays 3 and is written back without a fraction.
    // One real operand makes the sum real: 1 + 0.5 gives 1.5.
    if (a.isInteger() && b.isInteger()) {
        return Number(std::get<std::int64_t>(a.value_) + std::get<std::int64_t>(b.value_));
    }
    return Number(a.toDouble() + b.toDouble());
}

// ---- Log ------------------------------------------------------------------------

std::string logDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, whereas localtime would return storage shared
    // between threads.
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

Log Log::app(const std::string& payload) {
    Log log;
    log.logLevel = LogLevel::info;
    log.payload = payload;
    log.dateTime = logDateTime();
    return log;
}

// ---- Traffic ----------------------------------------------------------------------

TrafficShow TrafficShow::fromBytes(double bytes) {
    // NumExt::traffic does the scaling; the unit text is simply the name of the enumeration
    // constant it picked, so renaming a constant changes what users see.
    const TrafficShowParts parts = NumExt::traffic(bytes);
    return {parts.value.toStdString(), std::string(enumName(parts.unit))};
}

std::string TrafficShow::show() const { return value + unit; }

std::string Traffic::speedText() const {
    return "\u2191 " + TrafficShow::fromBytes(up.toDouble()).show() + "/s   \u2193 " +
           TrafficShow::fromBytes(down.toDouble()).show() + "/s";
}

std::string Traffic::desc() const {
    return TrafficShow::fromBytes(up.toDouble()).show() + " \u2191 " +
           TrafficShow::fromBytes(down.toDouble()).show() + " \u2193";
}

// ---- TrackerInfo --------------------------------------------------------------------

namespace core_data_json {

DateTime readStart(const Json& value, const char* key) {
    // Read outside the try block, so a failure of readText passes through unchanged and only a
    // badly shaped date is turned into a FormatError.
    const std::string text = readText(value, key);
    try {
        return DateTime::parse(text);
    } catch (const std::invalid_argument& e) {
        throw FormatError(std::string("\"") + key + "\": " + e.what());
    }
}

GroupType readGroupType(const Json& value, const char* key) {
    const std::string text = readText(value, key);
    // The parser's own error does not know the JSON key, so it is replaced by a read error that
    // gives both key and text.
    try {
        return parseGroupType(text);
    } catch (const UnimplementedError&) {
        throw RecordReadError(std::string("\"") + key + "\": unknown group type \"" + text + "\"");
    }
}

}  // namespace core_data_json

std::string TrackerInfo::desc() const {
    std::string where;
    for (const std::string* part : {&metadata.host, &metadata.destinationIP}) {
        if (!part->empty()) {
            if (!where.empty()) {
                where += '/';
            }
            where += *part;
        }
    }
    return metadata.network + "://" + where + ":" + metadata.destinationPort;
}

std::string TrackerInfo::progressText() const {
    std::string text = metadata.process;
    // A uid of 0 counts as not known. Process "curl" with uid 1000 gives "curl(1000)", and an
    // empty process gives "(1000)".
    if (metadata.uid != 0) {
        text.push_back('(');
        text.append(std::to_string(metadata.uid));
        text.push_back(')');
    }
    return trimmedText(text);
}

// ---- view filter states -------------------------------------------------------------

bool TrackerInfosState::accepts(const TrackerInfo& info) const {
    // Each keyword must equal the process or one whole chain entry, case included; a partial match
    // is not enough. One failing keyword rejects the connection before the query is looked at.
    for (const auto& keyword : keywords) {
        if (keyword != info.metadata.process &&
            std::find(info.chains.begin(), info.chains.end(), keyword) == info.chains.end()) {
            return false;
        }
    }
    if (query.empty()) {
        return true;
    }
    // A query of blanks only passes the empty test above but is trimmed to "" here, which then
    // matches every connection.
    const std::string q = lowerCased(trimmedText(query));
    std::string chains;
    for (const auto& chain : info.chains) {
        chains += chain;
    }
    return containsText(lowerCased(info.metadata.network), q) ||
           containsText(lowerCased(info.metadata.host), q) ||
           containsText(lowerCased(info.metadata.destinationIP), lowerCased(query)) ||
           containsText(lowerCased(info.metadata.process), q) || containsText(lowerCased(chains), q);
}

std::vector<TrackerInfo> TrackerInfosState::list() const {
    std::vector<TrackerInfo> out;
    for (const auto& info : trackerInfos) {
        if (accepts(info)) {
            out.push_back(info);
        }
    }
    return out;
}

bool LogsState::accepts(const Log& log) const {
    const std::string level(enumName(log.logLevel));
    // A line has a single level, so two different keywords let no line through, while no keywords
    // let every level through.
    for (const auto& keyword : keywords) {
        if (keyword != level) {
            return false;
        }
    }
    if (query.empty()) {
        return true;
    }
    const std::string q = lowerCased(query);
    return containsText(lowerCased(log.payload), q) || containsText(level, q);
}

std::vector<Log> LogsState::list() const {
    std::vector<Log> out;
    for (const auto& log : logs) {
        if (accepts(log)) {
            out.push_back(log);
        }
    }
    return out;
}

// ---- Group --------------------------------------------------------------------------

std::string Group::getCurrentSelectedName(const std::string& proxyName) const {
    // Computed groups trust the core's current member first, the others the user's choice. With
    // now "A" and proxyName "B", a computed group gives "A" and any other gives "B".
    if (isComputedSelected(type)) {
        return now && !now->empty() ? *now : proxyName;
    }
    if (!proxyName.empty()) {
        return proxyName;
    }
    return now.value_or("");
}

// The caller receives a copy, so changing it leaves the list untouched.
std::optional<Group> getGroup(const std::vector<Group>& groups, const std::string& groupName) {
    for (const auto& group : groups) {
        if (group.name == groupName) {
            return group;
        }
    }
    return std::nullopt;
}

// ---- DelayState ---------------------------------------------------------------------

int DelayState::compareTo(const DelayState& other) const {
    // Ranks delays as measured 0, untested 1, failed 2, because plain numeric order would put
    // failures (-1) and untested (0) ahead of real results. So 50 sorts before 300, then 0, then
    // -1.
    const auto kind = [](std::int64_t delay) { return delay > 0 ? 0 : (delay == 0 ? 1 : 2); };
    const int mine = kind(delay);
    const int theirs = kind(other.delay);
    if (mine != theirs) {
        return mine < theirs ? -1 : 1;
    }
    if (delay != other.delay) {
        return delay < other.delay ? -1 : 1;
    }
    // Reached only on equal delays; as the flags differ here, a true one on this side means the
    // other is false.
    if (group != other.group) {
        return group ? -1 : 1;
    }
    return 0;
}

// ---- IpInfo -------------------------------------------------------------------------

IpInfo IpInfo::fromCountryCodeJson(const Json& json) { return readIpInfo(json, "ip", "country_code"); }
IpInfo IpInfo::fromCcJson(const Json& json) { return readIpInfo(json, "ip", "cc"); }
IpInfo IpInfo::fromQueryJson(const Json& json) { return readIpInfo(json, "query", "countryCode"); }
IpInfo IpInfo::fromCountryJson(const Json& json) { return readIpInfo(json, "ip", "country"); }

}  // namespace brisel
