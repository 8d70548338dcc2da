// The rules of the derived state, on plain values: the proxies view's
// groups, filters, selections and delays, the system proxy and tray inputs,
// the custom overwrite lists and their validity, the colour seed.

#include "app/providers/derived_state.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

Proxy proxy(std::string name, std::string type = "Shadowsocks") {
    return Proxy{std::move(name), std::move(type), {}};
}

// Each member name becomes a proxy of the default type, so the tests only spell out what they
// vary. `now` stays absent unless given, which is different from an empty string: both forms
// appear below, and they stand for a group that reports no selection and one that reports a blank
// one.
Group group(std::string name, GroupType type, std::vector<std::string> members,
            std::optional<std::string> now = {}, bool hidden = false,
            std::optional<std::string> testUrl = {}) {
    Group g;
    g.name = std::move(name);
    g.type = type;
    for (auto& m : members) g.all.push_back(proxy(std::move(m)));
    g.now = std::move(now);
    g.hidden = hidden;
    g.testUrl = std::move(testUrl);
    return g;
}

// Keeps the order of the groups, so comparisons against this list check the order as well as which
// groups are present.
std::vector<std::string> names(const GroupsState& state) {
    std::vector<std::string> out;
    for (const auto& g : state.value) out.push_back(g.name);
    return out;
}

TEST(ProxiesState, TheModeDecidesWhichGroupsShow) {
    // One plain group, one hidden and the one called GLOBAL: rule mode keeps only the first,
    // global mode keeps all three in their given order, hidden one included, and direct mode keeps
    // none.
    const std::vector<Group> groups{group("Proxy", GroupType::Selector, {"a"}),
                                    group("Hidden", GroupType::Selector, {"a"}, {}, true),
                                    group("GLOBAL", GroupType::Selector, {"Proxy"})};
    EXPECT_EQ(names(currentGroupsStateOf(Mode::rule, groups)), (std::vector<std::string>{"Proxy"}));
    EXPECT_EQ(names(currentGroupsStateOf(Mode::global, groups)),
              (std::vector<std::string>{"Proxy", "Hidden", "GLOBAL"}));
    EXPECT_TRUE(currentGroupsStateOf(Mode::direct, groups).value.empty());
    // Searching an empty list gives an empty list, even for "a", which is a member of two of the
    // groups above.
    EXPECT_TRUE(filterGroupsStateOf(currentGroupsStateOf(Mode::direct, groups), "a").value.empty());
}

TEST(ProxiesState, SelectionsAreLeftOutOfTheListedGroups) {
    Group chosenA = group("Proxy", GroupType::Selector, {"a", "b"}, "a");
    Group chosenB = group("Proxy", GroupType::Selector, {"a", "b"}, "b");
    // The two groups now differ in two places, the group's own selection and that of its first
    // member. Both have to be blanked for the lists to compare equal, so that choosing a proxy
    // does not count as a change of the listed groups.
    chosenB.all[0].now = "x";
    EXPECT_EQ(withoutSelections({chosenA}), withoutSelections({chosenB}));
    // The blanked selection is an empty string, not an absent value.
    EXPECT_EQ(withoutSelections({chosenA})[0].now, std::optional<std::string>(""));
}

TEST(ProxiesState, TheSearchFiltersProxiesByName) {
    // A group stays only if at least one of its proxies matches, and then holds just the matching
    // ones. "o" keeps all three of Asia's proxies and London, but nothing in Europe, so Europe is
    // dropped.
    const GroupsState state{{group("Asia", GroupType::Selector, {"Tokyo 1", "osaka", "Seoul"}),
                             group("Tokyo Group", GroupType::Selector, {"London"}),
                             group("Europe", GroupType::Selector, {"ZÜRICH 🇨🇭", "Bern"})}};
    struct Case {
        std::string text;
        std::vector<std::string> groups;
        // The number of proxies left in the first remaining group. It shows that the members are
        // filtered too: "TOKYO" leaves Asia with one of its three.
        std::size_t firstCount;
    };
    const Case cases[] = {
        {"", {"Asia", "Tokyo Group", "Europe"}, 3},
        {"TOKYO", {"Asia"}, 1},  // capitals match small letters; group names are not searched
        {"o", {"Asia", "Tokyo Group"}, 3},
        {" ", {"Asia", "Europe"}, 1},  // a space is searched as it is
        {"zür", {"Europe"}, 1},        // beyond ASCII, too
        {"ÜRI", {"Europe"}, 1},
        {"zzz", {}, 0},
    };
    for (const Case& c : cases) {
        const GroupsState filtered = filterGroupsStateOf(state, c.text);
        EXPECT_EQ(names(filtered), c.groups) << c.text;
        // "zzz" leaves no group, so there is no first element to look at.
        if (!filtered.value.empty()) {
            EXPECT_EQ(filtered.value[0].all.size(), c.firstCount) << c.text;
        }
    }
}

TEST(ProxiesState, TheSelectedNameFollowsTheGroupType) {
    // `choice` is the user's stored selection and `g.now` the one the group reports. For URLTest
    // the reported one wins when it is not empty, so "a" beats the choice "b" and "" gives way to
    // it. For Selector the choice wins and the reported one is the fallback. With neither, the
    // result is an empty string.
    struct Case {
        Group g;
        std::optional<std::string> choice;
        std::string expected;
    };
    const Case cases[] = {
        {group("Auto", GroupType::URLTest, {"a", "b"}, ""), "b", "b"},
        {group("Auto", GroupType::URLTest, {"a", "b"}, "a"), "b", "a"},
        {group("Pick", GroupType::Selector, {"a", "b"}, "a"), std::nullopt, "a"},
        {group("Pick", GroupType::Selector, {"a", "b"}, "a"), "b", "b"},
        {group("Pick", GroupType::Selector, {"a", "b"}), std::nullopt, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(selectedProxyNameOf(c.g, c.choice), c.expected) << c.g.name;
    // Without a group the result is absent, not empty, even when a choice is given.
    EXPECT_EQ(selectedProxyNameOf(std::nullopt, "a"), std::nullopt);
}

TEST(ProxiesState, DelaysFollowTheSelectionWalkAndStopAtALoop) {
    const std::vector<Group> groups{
        group("Outer", GroupType::Selector, {"Inner", "x"}, {}, false, "http://outer"),
        group("Inner", GroupType::Selector, {"node", "y"}, {}, false, std::nullopt),
        group("Loop1", GroupType::Selector, {"Loop2"}, {}, false, "http://loop1"),
        group("Loop2", GroupType::Selector, {"Loop1"}, {}, false, "http://loop2"),
    };
    // Two separate walks. Outer leads to Inner and then to "node", which is no group, so the walk
    // ends there. Loop1 and Loop2 point at each other, which would never end without a check for
    // groups already passed.
    const SelectedMap selections{
        {"Outer", "Inner"}, {"Inner", "node"}, {"Loop1", "Loop2"}, {"Loop2", "Loop1"}};
    DelayResults delays;
    // The same proxy has a different delay under each test URL, so the number returned shows which
    // URL was used: 120 for the fallback, 999 for Outer's.
    delays.set("http://fallback", {{"node", 120}});
    delays.set("http://outer", {{"node", 999}});
    // The last group passed (Inner) has no test URL: the fallback applies,
    // although Outer has one.
    const SelectedProxyState walked = computeRealSelectedProxyState("Outer", groups, selections);
    EXPECT_EQ(walked.proxyName, "node");
    // The fallback URL is given with spaces around it and still finds the stored delay, so it is
    // trimmed before the lookup.
    EXPECT_EQ(delayOf(delays, walked, " http://fallback "), std::optional<std::int64_t>(120));

    // Selections that come back to a group already passed end at that group.
    const SelectedProxyState loop = computeRealSelectedProxyState("Loop1", groups, selections);
    // From Loop1 to Loop2 and back: the name is that of the repeated group, while the test URL is
    // Loop2's, the last group whose selection was followed.
    EXPECT_EQ(loop.proxyName, "Loop1");
    EXPECT_TRUE(loop.group);
    EXPECT_EQ(loop.testUrl, std::optional<std::string>("http://loop2"));
    EXPECT_EQ(proxyDescOf(proxy("Loop1", "Selector"), groups, selections), "Selector(Loop1)");
}

TEST(ProxiesState, DescriptionsAndTestUrls) {
    // The group reports a blank selection, so only the selections map passed to each call decides
    // what stands in the brackets.
    const std::vector<Group> groups{group("Pick", GroupType::Selector, {"a"}, "")};
    EXPECT_EQ(proxyDescOf(proxy("Pick", "Selector"), groups, {{"Pick", "a"}}), "Selector(a)");
    // Nothing chosen: the walk ends at the group itself.
    EXPECT_EQ(proxyDescOf(proxy("Pick", "Selector"), groups, {}), "Selector(Pick)");
    // The brackets need both a group type and a group of that name. "Elsewhere" has the type but
    // no group, and the "Pick" of type Trojan has the name but not the type, so both show the bare
    // type.
    EXPECT_EQ(proxyDescOf(proxy("Elsewhere", "URLTest"), groups, {}), "URLTest");
    EXPECT_EQ(proxyDescOf(proxy("Pick", "Trojan"), groups, {}), "Trojan");
    // Each URL is trimmed first, and the group's own one wins unless it is absent. Two blank ones
    // give an empty string, not spaces.
    EXPECT_EQ(realTestUrlOf(std::string("  "), "  "), "");
    EXPECT_EQ(realTestUrlOf(std::nullopt, " http://s "), "http://s");
    EXPECT_EQ(realTestUrlOf(std::string(" http://g "), "http://s"), "http://g");
}

TEST(SetupState, ProxyAndTrayStateFollowRunningAndSuspension) {
    NetworkProps network;
    network.systemProxy = true;
    network.bypassDomain = {"localhost"};
    // The network name must match exactly, capitals included, and an unknown network never
    // suspends.
    EXPECT_TRUE(suspendedOn({"Cafe"}, std::string("Cafe")));
    EXPECT_FALSE(suspendedOn({"Cafe"}, std::nullopt));
    EXPECT_FALSE(suspendedOn({"Cafe"}, std::string("cafe")));
    // Running while suspended: the system proxy is off, the tray says on.
    const ProxyState proxyState = proxyStateOf(true, true, network, 7890);
    EXPECT_FALSE(proxyState.isStart);
    EXPECT_EQ(proxyState.bassDomain, std::vector<std::string>{"localhost"});
    EXPECT_EQ(proxyState.port, 7890);
    TrayInputs tray;
    tray.running = true;
    EXPECT_TRUE(trayStateOf(tray).isStart);
}

TEST(SetupState, UpdateParamsCarryTheCoresTunBlock) {
    PatchTandrelConfig options;
    options.tun.enable = true;
    // An address is set here so that its absence from the result means something: under
    // RouteMode::config the parameters still carry an empty list.
    options.tun.routeAddress = {"10.0.0.0/8"};
    options.mixedPort = 7899;
    const UpdateParams params = updateParamsOf(options, RouteMode::config);
    EXPECT_TRUE(params.tun.enable);
    EXPECT_TRUE(params.tun.autoRoute);
    EXPECT_TRUE(params.tun.routeAddress.empty());
    EXPECT_EQ(params.mixedPort, 7899);
    // The route mode alone changes nothing here.
    EXPECT_EQ(updateParamsOf(options, RouteMode::bypassPrivate), params);
}

TEST(SetupState, TheCustomOverwriteListsAndTheirValidity) {
    TandrelConfig config;
    config.proxies = {proxy("node"), proxy("Shared")};
    config.proxyProviders = {"remote"};
    config.subRules = {"sub"};
    // "Shared" is both a proxy and a group, and must appear only once among the rule targets. The
    // order checked is the two built-in targets, the proxies, then the groups. The sub-rule "sub"
    // is not among them.
    ProxyGroup shared;
    shared.name = "Shared";
    ProxyGroup mine;
    mine.name = "Mine";
    const CustomOverwriteDate date = customOverwriteDateOf(config, {shared, mine});
    EXPECT_EQ(std::vector<std::string>(date.ruleTargets.begin(), date.ruleTargets.end()),
              (std::vector<std::string>{"DIRECT", "REJECT", "node", "Shared", "Mine"}));
    EXPECT_TRUE(targetIsValid(date, std::string("Mine")));
    EXPECT_FALSE(targetIsValid(date, std::nullopt));
    EXPECT_TRUE(proxyProviderIsValid(date, std::string("remote")));
    EXPECT_FALSE(proxyProviderIsValid(date, std::nullopt));
    // An empty list of providers is valid, but a single unknown name makes the whole list invalid,
    // even beside a known one.
    EXPECT_TRUE(useIsValid(date, {}));
    EXPECT_FALSE(useIsValid(date, {"remote", "gone"}));
    EXPECT_TRUE(proxiesIsValid(date, {"DIRECT", "node"}));
    EXPECT_TRUE(groupIsValid(date, mine));  // no proxies and no providers
    // The proxy "node" exists but the provider "gone" does not. One bad list is enough to make the
    // group invalid.
    ProxyGroup bad = mine;
    bad.proxies = std::vector<std::string>{"node"};
    bad.use = std::vector<std::string>{"gone"};
    EXPECT_FALSE(groupIsValid(date, bad));

    // Before the configuration has loaded, DIRECT and REJECT are targets.
    const CustomOverwriteDate early = customOverwriteDateOf(std::nullopt, {});
    EXPECT_TRUE(targetIsValid(early, std::string("REJECT")));
    EXPECT_FALSE(targetIsValid(early, std::string("node")));
}

TEST(SetupState, LastUpdateTimesRoundTowardsThePast) {
    Profile profile;
    EXPECT_EQ(lastUpdateMilliseconds(profile), std::nullopt);
    profile.lastUpdateDate = DateTime::fromMicrosecondsSinceEpoch(1500);
    EXPECT_EQ(lastUpdateMilliseconds(profile), std::optional<std::int64_t>(1));
    // -1500 microseconds is -1.5 milliseconds. Plain integer division would cut it to -1, which is
    // later than the real time; rounding down gives -2.
    profile.lastUpdateDate = DateTime::fromMicrosecondsSinceEpoch(-1500);
    EXPECT_EQ(lastUpdateMilliseconds(profile), std::optional<std::int64_t>(-2));
}

TEST(Appearance, TheColourSeedPrecedence) {
    const QColor given(1, 2, 3);
    const QColor palette(4, 5, 6);
    const QColor accent(7, 8, 9);
    // The theme colour is one number with alpha in the top byte, so 0xFF102030 becomes red 0x10,
    // green 0x20 and blue 0x30.
    const std::optional<std::int64_t> theme = 0xFF102030;
    // The order is the given colour, the theme's colour unless the flag says to ignore it, the
    // platform palette and last the accent. Each check takes away the winner of an earlier one.
    EXPECT_EQ(schemeSeedOf(given, false, theme, palette, accent), given);
    EXPECT_EQ(schemeSeedOf(std::nullopt, false, theme, palette, accent), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(schemeSeedOf(std::nullopt, true, theme, palette, accent), palette);
    // No colour, the theme's ignored and no platform palette: the accent.
    EXPECT_EQ(schemeSeedOf(std::nullopt, true, theme, std::nullopt, accent), accent);
    EXPECT_EQ(schemeSeedOf(std::nullopt, false, std::nullopt, std::nullopt, accent), accent);
    // The seed reaches the generated scheme: another seed, another primary.
    EXPECT_NE(colorSchemeOf(given, Brightness::light, SchemeVariant::content).primary,
              colorSchemeOf(QColor(200, 40, 40), Brightness::light, SchemeVariant::content).primary);
    EXPECT_TRUE(colorSchemeOf(accent, Brightness::dark, SchemeVariant::content).dark);
}

}  // namespace
}  // namespace brisel
