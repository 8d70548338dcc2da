/*
 * Pins down how the core's data models turn into text, how they are filtered and ordered, and how
 * they are read from JSON. Helper functions build small connection records with most fields left
 * at their defaults, and most tests run a table of inputs against one method. The filter tests
 * build a state object from a list, keywords and a query, then compare what list() returns, order
 * included. The reading tests check the defaults for absent keys, the exception type for wrong
 * ones, and that a written value reads back equal.
 */
#include "app/models/core_data.h"

#include "app/common/num_ext.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brisel {
namespace {

TEST(TrafficText, SpeedAndDesc) {
    const Traffic sample{1536, 0};
    // 1536 is 1.5 times 1024, hence 1.5KB. A zero amount is still shown, as 0B, and not left out.
    EXPECT_EQ(sample.speedText(), "\u2191 1.5KB/s   \u2193 0B/s");
    EXPECT_EQ(sample.desc(), "1.5KB \u2191 0B \u2193");
    // Absent keys read as zero, so an empty object gives a usable value instead of an exception.
    const Traffic empty = Traffic::fromJson(Json::object());
    EXPECT_EQ(empty.speedText(), "\u2191 0B/s   \u2193 0B/s");
    EXPECT_EQ(empty.desc(), "0B \u2191 0B \u2193");
    EXPECT_EQ(empty.toString(), "Traffic(up: 0, down: 0)");
    // The speed adds the two numbers without truncating them: 1.5 + 2 gives 3.5.
    EXPECT_EQ(Traffic::fromJson(Json::parse(R"({"up": 1.5, "down": 2})")).speed(), Number(3.5));
    // A number sent as text is refused, not converted, so "1" throws even though it would parse.
    EXPECT_THROW(Traffic::fromJson(Json::parse(R"({"up": "1"})")), std::invalid_argument);
}

TEST(TrafficText, Units) {
    // Units step by 1024, and 1023 is still plain bytes. TB is the last unit: 1125899906842624 is
    // 1024 to the fifth power, yet it shows as 1024TB because there is nothing larger to step to.
    const std::vector<std::pair<double, std::string>> table{
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1536, "1.5KB"},
        {1048576, "1MB"},
        {1572864, "1.5MB"},
        {1099511627776.0, "1TB"},
        {1125899906842624.0, "1024TB"},
        {1075, "1KB"},       // 1.0498 rounds to one decimal, then loses ".0"
        {1310720, "1.3MB"},  // 1.25: a half goes away from zero, as in every amount shown
    };
    for (const auto& [bytes, text] : table) {
        EXPECT_EQ(TrafficShow::fromBytes(bytes).show(), text) << bytes;
        // The one written form of amounts.
        EXPECT_EQ(QString::fromStdString(TrafficShow::fromBytes(bytes).show()), NumExt::trafficText(bytes))
            << bytes;
    }
}

// The process and uid come last with defaults, so address cases can omit them. A uid of 0 counts
// as none: the "app.exe" case below shows no number behind the name.
Metadata meta(const std::string& network, const std::string& host, const std::string& ip,
              const std::string& port, const std::string& process = "", std::int64_t uid = 0) {
    Metadata m;
    m.network = network;
    m.host = host;
    m.destinationIP = ip;
    m.destinationPort = port;
    m.process = process;
    m.uid = uid;
    return m;
}

// Takes the metadata and chains by value and moves them in, so callers can pass temporaries
// without a further copy.
TrackerInfo tracker(const std::string& id, Metadata m, std::vector<std::string> chains) {
    TrackerInfo t;
    t.id = id;
    t.metadata = std::move(m);
    t.chains = std::move(chains);
    return t;
}

TEST(TrackerInfoText, DescAndProcess) {
    // The slash belongs to the host: with an empty host it goes too, while the colon before the
    // port stays even when both host and address are empty.
    EXPECT_EQ(tracker("1", meta("tcp", "h", "a", "443"), {}).desc(), "tcp://h/a:443");
    EXPECT_EQ(tracker("1", meta("tcp", "", "a", "443"), {}).desc(), "tcp://a:443");
    EXPECT_EQ(tracker("1", meta("tcp", "", "", "443"), {}).desc(), "tcp://:443");
    EXPECT_EQ(tracker("1", meta("tcp", "", "", "", "app.exe"), {}).progressText(), "app.exe");
    EXPECT_EQ(tracker("1", meta("tcp", "", "", "", "", 5), {}).progressText(), "(5)");
    // The process name is trimmed before the uid is appended, so " app " with uid 5 gives one
    // blank between them, not two. Without a name, as in the case above, the uid stands alone in
    // brackets.
    EXPECT_EQ(tracker("1", meta("tcp", "", "", "", " app ", 5), {}).progressText(), "app (5)");
}

// Reduces a result to its ids in list order, so a comparison catches a changed order as well as a
// wrong selection.
std::vector<std::string> ids(const std::vector<TrackerInfo>& infos) {
    std::vector<std::string> out;
    for (const auto& info : infos) {
        out.push_back(info.id);
    }
    return out;
}

TEST(ConnectionFilter, KeywordsAndQuery) {
    const std::vector<TrackerInfo> infos{
        tracker("ip", meta("tcp", "", "1.2.3.4", "443"), {"Proxy", "HK"}),
        tracker("host", meta("udp", "x1.2.example", "5.6.7.8", "53"), {"DIRECT"}),
        tracker("proc", meta("tcp", "a.com", "9.9.9.9", "80", "Chrome.exe"), {"Proxy", "JP"}),
    };
    struct Case {
        std::vector<std::string> keywords;
        std::string query;
        std::vector<std::string> expected;
    };
    // A connection must carry every keyword, among its chains or as its process: "Proxy" with "JP"
    // drops "ip", whose chains are Proxy and HK. The query is lower-cased and needs one matching
    // field. Keywords and query must both hold, so "DIRECT" with "tcp" finds nothing, as the
    // DIRECT connection is udp.
    const std::vector<Case> table{
        {{}, "", {"ip", "host", "proc"}},
        {{"Proxy"}, "", {"ip", "proc"}},
        {{"Proxy", "JP"}, "", {"proc"}},
        {{"Chrome.exe"}, "", {"proc"}},
        {{"proxy"}, "", {}},          // keywords compare exactly
        {{}, "1.2", {"ip", "host"}},  // address and host
        {{}, " 1.2", {"host"}},       // a blank spoils only the address test
        {{}, "UDP", {"host"}},        // lower-cased network
        {{}, "chrome", {"proc"}},     // lower-cased process
        {{}, "proxyjp", {"proc"}},    // chains joined without separator
        {{"DIRECT"}, "tcp", {}},
    };
    for (const auto& c : table) {
        const TrackerInfosState state{infos, c.keywords, c.query, true};
        // The query is printed on failure to tell the table rows apart.
        EXPECT_EQ(ids(state.list()), c.expected) << c.query;
    }
}

TEST(LogFilter, KeywordsAreLevelsAndQueryMatchesPayloadOrLevel) {
    const std::vector<Log> logs{
        {LogLevel::info, "Started Core", "t"},
        {LogLevel::error, "dial failed", "t"},
        {LogLevel::warning, "slow INFO path", "t"},
    };
    struct Case {
        std::vector<std::string> keywords;
        std::string query;
        std::vector<std::string> expected;
    };
    // A log has one level and must equal every keyword, so "info" together with "error" empties
    // the list whatever the query is. The query "info" finds the first log by its level and the
    // third by its payload, while "dial failed" matches neither way. One leading blank still
    // matches " core" inside "started core"; two blanks occur nowhere in it.
    const std::vector<Case> table{
        {{}, "", {"Started Core", "dial failed", "slow INFO path"}},
        {{"error"}, "", {"dial failed"}},
        {{"info", "error"}, "", {}},
        {{"info", "error"}, "d", {}},
        {{}, "info", {"Started Core", "slow INFO path"}},  // level name or lower-cased payload
        {{}, "CORE", {"Started Core"}},
        {{}, " core", {"Started Core"}},  // not trimmed
        {{}, "  core", {}},
        {{"warning"}, "err", {}},
    };
    for (const auto& c : table) {
        std::vector<std::string> got;
        for (const auto& log : LogsState{logs, c.keywords, c.query, true}.list()) {
            got.push_back(log.payload);
        }
        EXPECT_EQ(got, c.expected) << c.query;
    }
}

TEST(DelayOrder, MeasuredThenUntestedThenFailed) {
    // Positive delays sort ascending, then zero, then the negative values, also ascending. That is
    // why -2 lands before -1 at the end.
    std::vector<DelayState> states{{120, false}, {0, false}, {-1, false}, {80, false}, {-2, false}};
    std::stable_sort(states.begin(), states.end(),
                     [](const DelayState& a, const DelayState& b) { return a.compareTo(b) < 0; });
    std::vector<std::int64_t> delays;
    for (const auto& s : states) {
        delays.push_back(s.delay);
    }
    EXPECT_EQ(delays, (std::vector<std::int64_t>{80, 120, 0, -2, -1}));

    // The second member breaks ties between equal delays, with true first. It does not outweigh
    // the delay: in the last check an unflagged 999 still precedes a flagged 0.
    EXPECT_LT((DelayState{50, true}).compareTo({50, false}), 0);
    EXPECT_GT((DelayState{50, false}).compareTo({50, true}), 0);
    EXPECT_EQ((DelayState{0, false}).compareTo({0, false}), 0);
    EXPECT_LT((DelayState{999, false}).compareTo({0, true}), 0);
}

TEST(LogRead, StampsTheTimeOfReadingAndChecksTheLevel) {
    // The sent dateTime is ignored in favour of the moment of reading, so the test can check its
    // length of 19 characters but not its value. The absent LogLevel falls back to info.
    const Log log = Log::fromJson(Json::parse(R"({"Payload": "x", "dateTime": "2001-01-01 00:00:00"})"));
    EXPECT_EQ(log.logLevel, LogLevel::info);
    EXPECT_NE(log.dateTime, "2001-01-01 00:00:00");
    EXPECT_EQ(log.dateTime.size(), 19u);
    EXPECT_EQ(Log::fromJson(Json::parse(R"({"LogLevel": "warning"})")).logLevel, LogLevel::warning);
    // Caught by hand because the message matters too: it must name the refused level and list the
    // accepted ones, which EXPECT_THROW cannot check.
    try {
        Log::fromJson(Json::parse(R"({"LogLevel": "fatal"})"));
        FAIL() << "an unknown level must fail";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("fatal"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("debug, info, warning, error, silent"), std::string::npos);
    }
    EXPECT_EQ((Log{LogLevel::error, "p", "d"}).toJson().dump(),
              R"({"LogLevel":"error","Payload":"p","dateTime":"d"})");
}

TEST(GroupRead, DefaultsSelectionAndLookup) {
    // The type is accepted as "Selector" but written as "select". Both spellings have to be
    // readable, or the round trip below would throw.
    const Group selector = Group::fromJson(Json::parse(R"({"type": "Selector", "name": "P"})"));
    EXPECT_TRUE(selector.all.empty());
    EXPECT_EQ(selector.icon, "");
    EXPECT_EQ(selector.now, std::nullopt);
    EXPECT_EQ(selector.toJson()["type"], "select");
    EXPECT_EQ(Group::fromJson(selector.toJson()), selector);
    EXPECT_THROW(Group::fromJson(Json::parse(R"({"type": "url_test", "name": "P"})")), std::invalid_argument);
    EXPECT_THROW(Group::fromJson(Json::parse(R"({"type": "select"})")), std::invalid_argument);

    // A selector prefers the name passed in and falls back to its own now, then to empty text. The
    // URLTest group further down does the reverse: its now wins unless it is empty, and then the
    // passed name is used.
    EXPECT_EQ(selector.getCurrentSelectedName(""), "");
    EXPECT_EQ(selector.getCurrentSelectedName("b"), "b");
    const Group selectorWithNow = selector.copyWith({.now = std::string("a")});
    EXPECT_EQ(selectorWithNow.getCurrentSelectedName(""), "a");
    EXPECT_EQ(selectorWithNow.getCurrentSelectedName("b"), "b");
    const Group urlTest = Group::fromJson(Json::parse(R"({"type": "URLTest", "name": "A", "now": ""})"));
    EXPECT_EQ(urlTest.getCurrentSelectedName("b"), "b");
    EXPECT_EQ(urlTest.copyWith({.now = std::string("a")}).getCurrentSelectedName("b"), "a");

    // Two groups share the name "P". The lookup returns the first, the one without now, so list
    // order decides between duplicates.
    const std::vector<Group> groups{selector, urlTest, selectorWithNow};
    EXPECT_EQ(getGroup(groups, "P"), selector);
    EXPECT_EQ(getGroup(groups, "missing"), std::nullopt);
}

TEST(TrackerInfoRead, ReadsDatesAndChecksTypes) {
    // The fractional upload is truncated to 10, the absent download reads as 0, and the half
    // second is written back with three digits.
    const char* text = R"({"id": "c1", "upload": 10.9, "start": "2026-01-02T03:04:05.5Z",
        "metadata": {"network": "tcp", "uid": 3, "dnsMode": "fake-ip", "sourceGeoIP": ["CN"]},
        "chains": ["DIRECT"], "rule": "MATCH", "rulePayload": ""})";
    const TrackerInfo info = TrackerInfo::fromJson(Json::parse(text));
    EXPECT_EQ(info.upload, 10);
    EXPECT_EQ(info.download, 0);
    EXPECT_EQ(info.metadata.dnsMode, DnsMode::fakeIp);
    EXPECT_EQ(info.start.toIso8601(), "2026-01-02T03:04:05.500Z");
    EXPECT_EQ(TrackerInfo::fromJson(info.toJson()), info);
    // Metadata is written with all its keys, although the input sets four of them.
    EXPECT_EQ(info.toJson()["metadata"].size(), 17u);

    // Every bad variant starts from a fresh parse of the good text, so exactly one fault causes
    // each exception. Here it is month 13.
    Json badDate = Json::parse(text);
    badDate["start"] = "2026-13-02";
    EXPECT_THROW(TrackerInfo::fromJson(badDate), FormatError);
    Json badMode = Json::parse(text);
    // The mode must be spelled as on the wire, "fake-ip"; the enumerator's own name is refused.
    badMode["metadata"]["dnsMode"] = "fakeIp";
    EXPECT_THROW(TrackerInfo::fromJson(badMode), std::invalid_argument);
    Json badChain = Json::parse(text);
    badChain["chains"] = Json::parse("[1]");
    EXPECT_THROW(TrackerInfo::fromJson(badChain), std::invalid_argument);
}

TEST(IpInfoRead, FourShapes) {
    // Four readers accept different key names for the same two values and must give equal results.
    EXPECT_EQ(IpInfo::fromCountryCodeJson(Json::parse(R"({"ip": "1.1.1.1", "country_code": "AU"})")),
              (IpInfo{"1.1.1.1", "AU"}));
    EXPECT_EQ(IpInfo::fromCcJson(Json::parse(R"({"ip": "1.1.1.1", "cc": "AU"})")), (IpInfo{"1.1.1.1", "AU"}));
    EXPECT_EQ(IpInfo::fromQueryJson(Json::parse(R"({"query": "1.1.1.1", "countryCode": "AU"})")),
              (IpInfo{"1.1.1.1", "AU"}));
    EXPECT_EQ(IpInfo::fromCountryJson(Json::parse(R"({"ip": "1.1.1.1", "country": "AU"})")),
              (IpInfo{"1.1.1.1", "AU"}));
    // A wrong type, an absent key and an explicit null all end in the same error text, so callers
    // cannot tell them apart by message.
    for (const char* bad :
         {R"({"ip": 1, "country": "AU"})", R"({"ip": "1.1.1.1"})", R"({"ip": "1.1.1.1", "country": null})"}) {
        try {
            IpInfo::fromCountryJson(Json::parse(bad));
            FAIL() << bad;
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "invalid json");
        }
    }
}

}  // namespace
}  // namespace brisel
