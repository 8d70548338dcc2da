/*
 * Checks how the core's proxy listing becomes ordered groups, and which proxy a chain of
 * selections ends at. stateOf parses a listing into the input, a test fills the delay and
 * selection maps it needs, and only then is toGroups or toGroupsTask called. namesOf reduces a
 * group to its member names so that order can be compared. The selection walk is also tested
 * directly, because sorting by delay depends on where it ends. A last test covers joining log
 * lines.
 */
#include "app/tasks/proxy_groups.h"

#include "app/common/tasks/task.h"
#include "app/tasks/encode_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

// The outer "all" sets the order of the groups. GLOBAL, Auto and Chain are groups, and only Auto
// has a test URL. "missing" and "nothing" are named in lists but have no entry under "proxies".
const char* kListing = R"({
  "proxies": {
    "GLOBAL": {"name": "GLOBAL", "type": "Selector", "now": "Auto", "all": ["Auto", "b", "missing"]},
    "Auto": {"name": "Auto", "type": "URLTest", "now": "c", "all": ["c", "a", "b", "d", "Chain"],
             "testUrl": "http://auto.test/"},
    "Chain": {"name": "Chain", "type": "Selector", "now": "e", "all": ["e", "a"]},
    "a": {"name": "a", "type": "Shadowsocks", "udp": true},
    "b": {"name": "b", "type": "Trojan"},
    "c": {"name": "c", "type": "Vmess"},
    "d": {"name": "d", "type": "Vmess"},
    "e": {"name": "e", "type": "Vmess"},
    "DIRECT": {"name": "DIRECT", "type": "Direct"}
  },
  "all": ["GLOBAL", "Auto", "Chain", "a", "b", "c", "d", "e", "DIRECT", "nothing"]
})";

ComputeGroupsState stateOf(const char* listing, ProxiesSortType sortType) {
    ComputeGroupsState state;
    state.proxiesData = ProxiesData::fromJson(Json::parse(listing));
    state.sortType = sortType;
    // The spaces are deliberate input: delays are stored under the bare URL, so they are found
    // only if this one is trimmed first.
    state.defaultTestUrl = " http://default.test/ ";
    return state;
}

std::vector<std::string> namesOf(const Group& group) {
    std::vector<std::string> names;
    for (const auto& proxy : group.all) {
        names.push_back(proxy.name);
    }
    return names;
}

using Names = std::vector<std::string>;

TEST(ProxyGroups, BuildsGroupsInCoreOrder) {
    const auto groups = toGroupsTask(stateOf(kListing, ProxiesSortType::none)).result();
    // Of the ten names in the outer list three become groups; plain proxies and the name without
    // an entry do not.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "GLOBAL");
    EXPECT_EQ(groups[0].type, GroupType::Selector);
    EXPECT_EQ(namesOf(groups[0]), (Names{"Auto", "b"}));  // "missing" has no entry
    // A group that is a member of another group stays in the list with its own type.
    EXPECT_EQ(groups[0].all[0].type, "URLTest");
    EXPECT_EQ(groups[1].name, "Auto");
    EXPECT_EQ(groups[1].testUrl, "http://auto.test/");
    EXPECT_EQ(namesOf(groups[1]), (Names{"c", "a", "b", "d", "Chain"}));
    EXPECT_EQ(groups[2].name, "Chain");
}

TEST(ProxyGroups, EmptyProxyMapGivesNoGroups) {
    // Names in "all" are not enough: without entries to look up, no group is built.
    EXPECT_TRUE(
        toGroups(stateOf(R"({"proxies": {}, "all": ["GLOBAL", "a"]})", ProxiesSortType::name)).empty());
}

TEST(ProxyGroups, SortsByName) {
    const auto groups = toGroups(stateOf(R"({"proxies": {
        "G": {"name": "G", "type": "Selector", "all": ["b", "B", "a", "\uff5c wide", "\ud83c\udded\ud83c\uddf0 flag", "a"]},
        "a": {"name": "a", "type": "Direct"}, "b": {"name": "b", "type": "Direct"},
        "B": {"name": "B", "type": "Direct"}, "\uff5c wide": {"name": "\uff5c wide", "type": "Direct"},
        "\ud83c\udded\ud83c\uddf0 flag": {"name": "\ud83c\udded\ud83c\uddf0 flag", "type": "Direct"}},
        "all": ["G"]})",
                                         ProxiesSortType::name));
    ASSERT_EQ(groups.size(), 1u);
    // UTF-16 code units: the flag's surrogates (0xD83C) sort before U+FF5C.
    EXPECT_EQ(namesOf(groups[0]), (Names{"B", "a", "a", "b", "\U0001F1ED\U0001F1F0 flag", "\uFF5C wide"}));
}

TEST(ProxyGroups, SortsByDelayThroughTheSelectionChain) {
    ComputeGroupsState state = stateOf(kListing, ProxiesSortType::delay);
    state.delayMap.set("http://auto.test/",
                       {{"a", 300}, {"b", 120}, {"c", -1}, {"d", std::nullopt}, {"e", 50}});
    // These values differ from those under Auto's URL, so using the wrong URL changes the order: e
    // would count 900 instead of 50, and Chain would fall behind a in Auto.
    state.delayMap.set("http://default.test/", {{"a", 10}, {"b", 500}, {"e", 900}});
    // GLOBAL follows its own test URL (the default); its member Auto reaches
    // "c" through the core's choice and is measured with Auto's test URL.
    state.selectedMap.set("Chain", "e");
    const auto groups = toGroups(state);
    // Auto: b 120, a 300 measured; Chain -> e 50 (group) first; d untested; c failed.
    EXPECT_EQ(namesOf(groups[1]), (Names{"Chain", "b", "a", "d", "c"}));
    // GLOBAL with the default URL: b 500 measured; Auto -> c under Auto's URL: -1.
    EXPECT_EQ(namesOf(groups[0]), (Names{"b", "Auto"}));
}

TEST(ProxyGroups, DelayClassesAndTies) {
    // 120 before 300, both before untested, before failed. Every walk of a
    // non-empty name marks its state as a group, so equal delays keep the
    // core's order.
    const char* listing = R"({"proxies": {
        "G": {"name": "G", "type": "Selector", "all": ["failed", "untested", "slow", "fast", "tie", "H"]},
        "H": {"name": "H", "type": "Selector", "now": "tie2", "all": ["tie2"]},
        "failed": {"name": "failed", "type": "Direct"}, "untested": {"name": "untested", "type": "Direct"},
        "slow": {"name": "slow", "type": "Direct"}, "fast": {"name": "fast", "type": "Direct"},
        "tie": {"name": "tie", "type": "Direct"}, "tie2": {"name": "tie2", "type": "Direct"}},
        "all": ["G", "H"]})";
    ComputeGroupsState state = stateOf(listing, ProxiesSortType::delay);
    state.defaultTestUrl = "u";
    // "untested" has no entry at all, while -1 marks a failed test. slow, tie and H, which leads
    // to tie2, all come to 300 and must stay in listed order.
    state.delayMap.set("u", {{"failed", -1}, {"slow", 300}, {"fast", 120}, {"tie", 300}, {"tie2", 300}});
    const auto groups = toGroups(state);
    EXPECT_EQ(namesOf(groups[0]), (Names{"fast", "slow", "tie", "H", "untested", "failed"}));
}

TEST(ProxyGroups, SelectionWalk) {
    const auto groups = toGroups(stateOf(kListing, ProxiesSortType::none));
    SelectedMap selected;
    // An empty name ends the walk before its first step, so the group flag stays false.
    EXPECT_EQ(computeRealSelectedProxyState("", groups, selected),
              (SelectedProxyState{"", false, std::nullopt}));
    EXPECT_EQ(computeRealSelectedProxyState("a", groups, selected),
              (SelectedProxyState{"a", true, std::nullopt}));
    // GLOBAL -> Auto (its now) -> c (the core's choice for a URL test group).
    EXPECT_EQ(computeRealSelectedProxyState("GLOBAL", groups, selected),
              (SelectedProxyState{"c", true, std::string("http://auto.test/")}));
    // Stored selections go before the core's "now": GLOBAL reports Auto and Chain reports e, yet
    // the walk goes GLOBAL, Chain, a. Neither group has a test URL, so none is returned.
    selected.set("GLOBAL", "Chain");
    selected.set("Chain", "a");
    EXPECT_EQ(computeRealSelectedProxyState("GLOBAL", groups, selected),
              (SelectedProxyState{"a", true, std::nullopt}));
}

// A stale selection that points in a circle ends the walk instead of hanging.
TEST(ProxyGroups, SelectionCycleEnds) {
    const char* listing = R"({"proxies": {
        "A": {"name": "A", "type": "Selector", "all": ["B", "x"]},
        "B": {"name": "B", "type": "Selector", "all": ["A", "x"], "testUrl": "http://b.test/"},
        "S": {"name": "S", "type": "Selector", "now": "S", "all": ["S"]},
        "x": {"name": "x", "type": "Direct"}},
        "all": ["A", "B", "S"]})";
    ComputeGroupsState state = stateOf(listing, ProxiesSortType::delay);
    // The two selections form the circle A, B, A. The walk stops on returning to A and keeps the
    // URL of B, the only one it passed.
    state.selectedMap.set("A", "B");
    state.selectedMap.set("B", "A");
    const auto groups = toGroups(state);  // ends
    EXPECT_EQ(groups.size(), 3u);
    EXPECT_EQ(computeRealSelectedProxyState("A", groups, state.selectedMap),
              (SelectedProxyState{"A", true, std::string("http://b.test/")}));
    // S names itself through "now", so a circle of one without a stored selection must end too.
    EXPECT_EQ(computeRealSelectedProxyState("S", groups, state.selectedMap).proxyName, "S");
}

// A member's delay is that of the proxy its selections reach, under the test
// URL of the last group passed, else the sorting group's own (trimmed); a
// null entry counts as untested.
TEST(ProxyGroups, MemberDelaysFollowTheSelectionChain) {
    const char* listing = R"({"proxies": {
        "T": {"name": "T", "type": "Selector", "all": ["a", "G", "b"]},
        "G": {"name": "G", "type": "Selector", "now": "Auto", "all": ["Auto"]},
        "Auto": {"name": "Auto", "type": "URLTest", "now": "c", "all": ["c"], "testUrl": "http://auto.test/"},
        "a": {"name": "a", "type": "Direct"}, "b": {"name": "b", "type": "Direct"},
        "c": {"name": "c", "type": "Direct"}},
        "all": ["T", "G", "Auto"]})";
    ComputeGroupsState state = stateOf(listing, ProxiesSortType::delay);
    state.defaultTestUrl = " given ";
    state.delayMap.set("http://auto.test/", {{"c", 80}});
    // With 5 for c, G would come before b (30); with 80 it comes after. The null puts a behind
    // both.
    state.delayMap.set("given", {{"b", 30}, {"a", std::nullopt}, {"c", 5}});
    const auto groups = toGroups(state);
    ASSERT_EQ(groups.size(), 3u);
    // G -> Auto -> c, measured under Auto's test URL (80, not 5).
    EXPECT_EQ(namesOf(groups[0]), (Names{"b", "G", "a"}));
}

TEST(ProxyGroups, MalformedEntriesFailTheTask) {
    // The rows cover a wrong or missing type, a name that is no text, a member list of the wrong
    // kind, and a fault in a member instead of the group. One bad entry fails the whole task; it
    // is not skipped.
    const std::vector<const char*> listings = {
        R"({"proxies": {"G": {"name": "G", "type": 5}}, "all": ["G"]})",
        R"({"proxies": {"G": {"name": "G"}}, "all": ["G"]})",
        R"({"proxies": {"G": {"name": 5, "type": "Selector"}}, "all": ["G"]})",
        R"({"proxies": {"G": {"name": "G", "type": "Selector", "all": "a"}}, "all": ["G"]})",
        R"({"proxies": {"G": {"name": "G", "type": "Selector", "all": [1]}}, "all": ["G"]})",
        R"({"proxies": {"G": {"name": "G", "type": "Selector", "all": ["a"]}, "a": {"name": "a"}}, "all": ["G"]})",
    };
    for (const char* listing : listings) {
        SCOPED_TRACE(listing);
        EXPECT_THROW(toGroupsTask(stateOf(listing, ProxiesSortType::none)).result(), TaskError);
    }
}

TEST(EncodeTasks, Logs) {
    const std::vector<Log> logs = {Log{LogLevel::info, "one", "2026-01-01 00:00:00"},
                                   Log{LogLevel::error, "two", "2026-01-01 00:00:01"}};
    // The newline stands between entries only, so there is none at the end and an empty list gives
    // an empty text.
    EXPECT_EQ(encodeLogsTask(logs).result(), logs[0].toString() + "\n" + logs[1].toString());
    EXPECT_EQ(encodeLogsTask({}).result(), "");
}

}  // namespace
}  // namespace brisel
