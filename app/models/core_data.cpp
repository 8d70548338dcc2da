#include "app/models/core_data.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <unordered_set>

namespace brisel {

namespace {

// Reads an enumeration text; an unknown one fails, naming the value and the
// texts that are supported.
template <BriselEnum E>
E readEnumText(const Json& value, const char* key) {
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

std::string textOr(const Json& json, const char* key) { return optText(json, key).value_or(""); }

Json textArray(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const auto& item : items) {
        out.push_back(item);
    }
    return out;
}

// One decimal, then trailing zeros and a trailing point removed.
std::string fixed(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    std::string out = buf;
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') {
            out.pop_back();
        }
        if (!out.empty() && out.back() == '.') {
            out.pop_back();
        }
    }
    return out;
}

bool containsText(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

std::string trimmedText(std::string_view text) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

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

double Number::toDouble() const {
    return isInteger() ? static_cast<double>(std::get<std::int64_t>(value_)) : std::get<double>(value_);
}

std::string Number::toString() const {
    return isInteger() ? std::to_string(std::get<std::int64_t>(value_)) : fieldText(std::get<double>(value_));
}

Number operator+(const Number& a, const Number& b) {
    if (a.isInteger() && b.isInteger()) {
        return Number(std::get<std::int64_t>(a.value_) + std::get<std::int64_t>(b.value_));
    }
    return Number(a.toDouble() + b.toDouble());
}

// ---- Log ------------------------------------------------------------------------

std::string logDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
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

Log Log::fromJson(const Json& json) {
    requireObject(json, "Log");
    Log log;
    if (const Json* level = jsonField(json, "LogLevel")) {
        log.logLevel = readEnumText<LogLevel>(*level, "LogLevel");
    }
    log.payload = textOr(json, "Payload");
    log.dateTime = logDateTime();
    return log;
}

Json Log::toJson() const {
    Json json = Json::object();
    json["LogLevel"] = std::string(enumText(logLevel));
    json["Payload"] = payload;
    json["dateTime"] = dateTime;
    return json;
}

Log Log::copyWith(Given<LogLevel> logLevel_, Given<std::string> payload_,
                  Given<std::string> dateTime_) const {
    return {pick(logLevel_, logLevel), pick(payload_, payload), pick(dateTime_, dateTime)};
}

std::string Log::toString() const {
    return TextForm("Log")
        .field("logLevel", logLevel)
        .field("payload", payload)
        .field("dateTime", dateTime)
        .str();
}

// ---- Traffic ----------------------------------------------------------------------

TrafficShow TrafficShow::fromBytes(double bytes) {
    int divisions = 0;
    while (bytes >= 1024 && divisions < 4) {
        bytes /= 1024;
        ++divisions;
    }
    return {fixed(bytes),
            std::string(enumName(enumValues<TrafficUnit>()[static_cast<std::size_t>(divisions)]))};
}

std::string TrafficShow::show() const { return value + unit; }

std::string TrafficShow::toString() const {
    return TextForm("TrafficShow").field("value", value).field("unit", unit).str();
}

Traffic Traffic::fromJson(const Json& json) {
    requireObject(json, "Traffic");
    Traffic traffic;
    if (const Json* up = jsonField(json, "up")) {
        traffic.up = Number::fromJson(*up, "up");
    }
    if (const Json* down = jsonField(json, "down")) {
        traffic.down = Number::fromJson(*down, "down");
    }
    return traffic;
}

Json Traffic::toJson() const {
    Json json = Json::object();
    json["up"] = up.toJson();
    json["down"] = down.toJson();
    return json;
}

std::string Traffic::speedText() const {
    return "\u2191 " + TrafficShow::fromBytes(up.toDouble()).show() + "/s   \u2193 " +
           TrafficShow::fromBytes(down.toDouble()).show() + "/s";
}

std::string Traffic::desc() const {
    return TrafficShow::fromBytes(up.toDouble()).show() + " \u2191 " +
           TrafficShow::fromBytes(down.toDouble()).show() + " \u2193";
}

std::string Traffic::toString() const {
    return TextForm("Traffic").field("up", up).field("down", down).str();
}

// ---- Metadata ---------------------------------------------------------------------

Metadata Metadata::fromJson(const Json& json) {
    requireObject(json, "Metadata");
    Metadata m;
    m.uid = optInteger(json, "uid").value_or(0);
    m.network = textOr(json, "network");
    m.sourceIP = textOr(json, "sourceIP");
    m.sourcePort = textOr(json, "sourcePort");
    m.destinationIP = textOr(json, "destinationIP");
    m.destinationPort = textOr(json, "destinationPort");
    m.host = textOr(json, "host");
    if (const Json* mode = jsonField(json, "dnsMode")) {
        m.dnsMode = readEnumText<DnsMode>(*mode, "dnsMode");
    }
    m.process = textOr(json, "process");
    m.processPath = textOr(json, "processPath");
    m.remoteDestination = textOr(json, "remoteDestination");
    m.sourceGeoIP = optTextList(json, "sourceGeoIP").value_or(std::vector<std::string>{});
    m.destinationGeoIP = optTextList(json, "destinationGeoIP").value_or(std::vector<std::string>{});
    m.destinationIPASN = textOr(json, "destinationIPASN");
    m.sourceIPASN = textOr(json, "sourceIPASN");
    m.specialRules = textOr(json, "specialRules");
    m.specialProxy = textOr(json, "specialProxy");
    return m;
}

Json Metadata::toJson() const {
    Json json = Json::object();
    json["uid"] = uid;
    json["network"] = network;
    json["sourceIP"] = sourceIP;
    json["sourcePort"] = sourcePort;
    json["destinationIP"] = destinationIP;
    json["destinationPort"] = destinationPort;
    json["host"] = host;
    json["dnsMode"] = dnsMode ? Json(std::string(enumText(*dnsMode))) : Json(nullptr);
    json["process"] = process;
    json["processPath"] = processPath;
    json["remoteDestination"] = remoteDestination;
    json["sourceGeoIP"] = textArray(sourceGeoIP);
    json["destinationGeoIP"] = textArray(destinationGeoIP);
    json["destinationIPASN"] = destinationIPASN;
    json["sourceIPASN"] = sourceIPASN;
    json["specialRules"] = specialRules;
    json["specialProxy"] = specialProxy;
    return json;
}

std::string Metadata::toString() const {
    return TextForm("Metadata")
        .field("uid", uid)
        .field("network", network)
        .field("sourceIP", sourceIP)
        .field("sourcePort", sourcePort)
        .field("destinationIP", destinationIP)
        .field("destinationPort", destinationPort)
        .field("host", host)
        .field("dnsMode", dnsMode)
        .field("process", process)
        .field("processPath", processPath)
        .field("remoteDestination", remoteDestination)
        .field("sourceGeoIP", sourceGeoIP)
        .field("destinationGeoIP", destinationGeoIP)
        .field("destinationIPASN", destinationIPASN)
        .field("sourceIPASN", sourceIPASN)
        .field("specialRules", specialRules)
        .field("specialProxy", specialProxy)
        .str();
}

// ---- TrackerInfo --------------------------------------------------------------------

TrackerInfo TrackerInfo::fromJson(const Json& json) {
    requireObject(json, "TrackerInfo");
    TrackerInfo t;
    t.id = readText(requireField(json, "id"), "id");
    t.upload = optInteger(json, "upload").value_or(0);
    t.download = optInteger(json, "download").value_or(0);
    const std::string start = readText(requireField(json, "start"), "start");
    try {
        t.start = DateTime::parse(start);
    } catch (const std::invalid_argument& e) {
        throw FormatError(std::string("\"start\": ") + e.what());
    }
    t.metadata = Metadata::fromJson(requireField(json, "metadata"));
    t.chains = readTextList(requireField(json, "chains"), "chains");
    t.rule = readText(requireField(json, "rule"), "rule");
    t.rulePayload = readText(requireField(json, "rulePayload"), "rulePayload");
    t.downloadSpeed = optInteger(json, "downloadSpeed");
    t.uploadSpeed = optInteger(json, "uploadSpeed");
    return t;
}

Json TrackerInfo::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["upload"] = upload;
    json["download"] = download;
    json["start"] = start.toIso8601();
    json["metadata"] = metadata.toJson();
    json["chains"] = textArray(chains);
    json["rule"] = rule;
    json["rulePayload"] = rulePayload;
    json["downloadSpeed"] = optionalJson(downloadSpeed);
    json["uploadSpeed"] = optionalJson(uploadSpeed);
    return json;
}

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
    if (metadata.uid != 0) {
        text.push_back('(');
        text.append(std::to_string(metadata.uid));
        text.push_back(')');
    }
    return trimmedText(text);
}

std::string TrackerInfo::toString() const {
    return TextForm("TrackerInfo")
        .field("id", id)
        .field("upload", upload)
        .field("download", download)
        .field("start", start)
        .field("metadata", metadata)
        .field("chains", chains)
        .field("rule", rule)
        .field("rulePayload", rulePayload)
        .field("downloadSpeed", downloadSpeed)
        .field("uploadSpeed", uploadSpeed)
        .str();
}

// ---- view filter states -------------------------------------------------------------

std::vector<TrackerInfo> TrackerInfosState::list() const {
    const std::string q = lowerCased(trimmedText(query));
    const std::string q2 = lowerCased(query);
    std::vector<TrackerInfo> out;
    for (const auto& info : trackerInfos) {
        std::unordered_set<std::string> carried(info.chains.begin(), info.chains.end());
        carried.insert(info.metadata.process);
        bool keywordsPass = true;
        for (const auto& keyword : keywords) {
            if (carried.count(keyword) == 0) {
                keywordsPass = false;
                break;
            }
        }
        if (!keywordsPass) {
            continue;
        }
        std::string chains;
        for (const auto& chain : info.chains) {
            chains += chain;
        }
        const bool queryPass = containsText(lowerCased(info.metadata.network), q) ||
                               containsText(lowerCased(info.metadata.host), q) ||
                               containsText(lowerCased(info.metadata.destinationIP), q2) ||
                               containsText(lowerCased(info.metadata.process), q) ||
                               containsText(lowerCased(chains), q);
        if (queryPass) {
            out.push_back(info);
        }
    }
    return out;
}

TrackerInfosState TrackerInfosState::copyWith(Given<std::vector<TrackerInfo>> trackerInfos_,
                                              Given<std::vector<std::string>> keywords_,
                                              Given<std::string> query_, Given<bool> autoScrollToEnd_) const {
    return {pick(trackerInfos_, trackerInfos), pick(keywords_, keywords), pick(query_, query),
            pick(autoScrollToEnd_, autoScrollToEnd)};
}

std::string TrackerInfosState::toString() const {
    return TextForm("TrackerInfosState")
        .field("trackerInfos", trackerInfos)
        .field("keywords", keywords)
        .field("query", query)
        .field("autoScrollToEnd", autoScrollToEnd)
        .str();
}

std::vector<Log> LogsState::list() const {
    const std::string q = lowerCased(query);
    std::vector<Log> out;
    for (const auto& log : logs) {
        const std::string level(enumName(log.logLevel));
        bool keywordsPass = true;
        for (const auto& keyword : keywords) {
            if (keyword != level) {
                keywordsPass = false;
                break;
            }
        }
        if (keywordsPass && (containsText(lowerCased(log.payload), q) || containsText(level, q))) {
            out.push_back(log);
        }
    }
    return out;
}

LogsState LogsState::copyWith(Given<std::vector<Log>> logs_, Given<std::vector<std::string>> keywords_,
                              Given<std::string> query_, Given<bool> autoScrollToEnd_) const {
    return {pick(logs_, logs), pick(keywords_, keywords), pick(query_, query),
            pick(autoScrollToEnd_, autoScrollToEnd)};
}

std::string LogsState::toString() const {
    return TextForm("LogsState")
        .field("logs", logs)
        .field("keywords", keywords)
        .field("query", query)
        .field("autoScrollToEnd", autoScrollToEnd)
        .str();
}

// ---- Group --------------------------------------------------------------------------

Group Group::fromJson(const Json& json) {
    requireObject(json, "Group");
    Group g;
    const std::string type = readText(requireField(json, "type"), "type");
    try {
        g.type = parseGroupType(type);
    } catch (const UnimplementedError&) {
        throw RecordReadError("\"type\": unknown group type \"" + type + "\"");
    }
    if (const Json* all = jsonField(json, "all")) {
        if (!all->is_array()) {
            throw RecordReadError(std::string("\"all\": expected an array, got ") + all->type_name());
        }
        g.all.reserve(all->size());
        for (const auto& proxy : *all) {
            g.all.push_back(Proxy::fromJson(proxy));
        }
    }
    g.now = optText(json, "now");
    g.hidden = optBool(json, "hidden");
    g.testUrl = optText(json, "testUrl");
    g.icon = textOr(json, "icon");
    g.name = readText(requireField(json, "name"), "name");
    return g;
}

Json Group::toJson() const {
    Json json = Json::object();
    json["type"] = std::string(groupTypeValue(type));
    Json members = Json::array();
    for (const auto& proxy : all) {
        members.push_back(proxy.toJson());
    }
    json["all"] = std::move(members);
    json["now"] = optionalJson(now);
    json["hidden"] = optionalJson(hidden);
    json["testUrl"] = optionalJson(testUrl);
    json["icon"] = icon;
    json["name"] = name;
    return json;
}

std::string Group::getCurrentSelectedName(const std::string& proxyName) const {
    if (isComputedSelected(type)) {
        return now && !now->empty() ? *now : proxyName;
    }
    if (!proxyName.empty()) {
        return proxyName;
    }
    return now.value_or("");
}

Group Group::copyWith(Given<GroupType> type_, Given<std::vector<Proxy>> all_,
                      Given<std::optional<std::string>> now_, Given<std::optional<bool>> hidden_,
                      Given<std::optional<std::string>> testUrl_, Given<std::string> icon_,
                      Given<std::string> name_) const {
    return {pick(type_, type),       pick(all_, all),   pick(now_, now),  pick(hidden_, hidden),
            pick(testUrl_, testUrl), pick(icon_, icon), pick(name_, name)};
}

std::string Group::toString() const {
    return TextForm("Group")
        .field("type", type)
        .field("all", all)
        .field("now", now)
        .field("hidden", hidden)
        .field("testUrl", testUrl)
        .field("icon", icon)
        .field("name", name)
        .str();
}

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
    const auto kind = [](std::int64_t delay) { return delay > 0 ? 0 : (delay == 0 ? 1 : 2); };
    const int mine = kind(delay);
    const int theirs = kind(other.delay);
    if (mine != theirs) {
        return mine < theirs ? -1 : 1;
    }
    if (delay != other.delay) {
        return delay < other.delay ? -1 : 1;
    }
    if (group != other.group) {
        return group ? -1 : 1;
    }
    return 0;
}

std::string DelayState::toString() const {
    return TextForm("DelayState").field("delay", delay).field("group", group).str();
}

// ---- IpInfo -------------------------------------------------------------------------

IpInfo IpInfo::fromCountryCodeJson(const Json& json) { return readIpInfo(json, "ip", "country_code"); }
IpInfo IpInfo::fromCcJson(const Json& json) { return readIpInfo(json, "ip", "cc"); }
IpInfo IpInfo::fromQueryJson(const Json& json) { return readIpInfo(json, "query", "countryCode"); }
IpInfo IpInfo::fromCountryJson(const Json& json) { return readIpInfo(json, "ip", "country"); }

std::string IpInfo::toString() const {
    return TextForm("IpInfo").field("ip", ip).field("countryCode", countryCode).str();
}

}  // namespace brisel
