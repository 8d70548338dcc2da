/*
 * Pins down the enumeration layer: value names, written texts, JSON forms, parsers and the small
 * lookup functions built on them. A shared template helper runs the same checks over a list of
 * expected strings, and the first test calls it once per plain enumeration. RuleAction has a test
 * of its own, because its JSON form and its rule text differ. The remaining tests cover functions
 * that take or return these values, such as lenient group parsing, widget placement, width bounds
 * and list positions. The tests share no mutable state, so they can run in any order.
 */
#include "app/enum/enum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace brisel {
namespace {

using Json = nlohmann::ordered_json;

// Checks an enumeration's value names and written texts in declaration order,
// and that both read back to the same values.
template <class E>
void expectTable(std::string_view typeName, const std::vector<std::string>& names,
                 const std::vector<std::string>& texts = {}) {
    // The helper is called dozens of times from a single test, so a failing line number inside it
    // would not tell which enumeration broke. The trace adds the type name to each failure
    // message.
    SCOPED_TRACE(std::string(typeName));
    const auto& values = enumValues<E>();
    // This has to be fatal, because the loop indexes names by the position of the value. ASSERT_EQ
    // leaves only this helper, so the calling test goes on with its next enumeration.
    ASSERT_EQ(values.size(), names.size());
    // An enumeration whose texts equal its names passes no third argument, and the names then
    // serve for both. When texts are given, there must be as many as names, since both are read
    // with the same index.
    const auto& written = texts.empty() ? names : texts;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const E value = values[i];
        // Underlying values have to run from 0 without gaps, in the order of the list. For Mode
        // that means rule is 0, global is 1 and direct is 2, so swapping two enumerators fails
        // here even if their names stay right.
        EXPECT_EQ(static_cast<std::size_t>(value), i);
        EXPECT_EQ(enumName(value), names[i]);
        EXPECT_EQ(enumText(value), written[i]);
        // The debug form joins type and name, for example "DnsMode.fakeIp". It uses the name even
        // where the written text differs.
        EXPECT_EQ(enumDebugString(value), std::string(typeName) + "." + names[i]);
        EXPECT_EQ(enumFromName<E>(names[i]), value);
        EXPECT_EQ(parseEnumText<E>(written[i]), value);
        // JSON carries the written text, not the name: DnsMode::fakeIp becomes "fake-ip". An
        // enumeration that stores its name while having a different text cannot go through this
        // helper.
        const Json json = value;
        EXPECT_EQ(json, Json(written[i]));
        EXPECT_EQ(json.get<E>(), value);
    }
    // The string must not be a text of any enumeration passed in. parseEnumText reports an unknown
    // text by throwing, while enumFromText gives an empty result and enumFromTextOr a fallback.
    EXPECT_THROW(parseEnumText<E>("no such value"), EnumTextError);
    // Zero is the underlying value of the first enumerator, and the stock nlohmann conversion
    // would read it as that enumerator. Expecting an error proves that the text-based conversion
    // is in use and that numbers are refused.
    EXPECT_THROW(Json(0).get<E>(), EnumTextError);
    EXPECT_THROW(Json(nullptr).get<E>(), EnumTextError);
}

// The lists give complete contents in declaration order, so adding, removing, renaming or moving
// an enumerator needs the same change here. A second list appears only where the written texts
// differ from the names.
TEST(EnumTable, NamesAndTextsOfEveryEnumeration) {
    expectTable<Mode>("Mode", {"rule", "global", "direct"});
    expectTable<LogLevel>("LogLevel", {"debug", "info", "warning", "error", "silent"});
    expectTable<TunStack>("TunStack", {"gvisor", "system", "mixed"});
    // Names follow C++ spelling and texts use hyphens, so fakeIp pairs with "fake-ip" by position.
    // The two lists must be kept in step.
    expectTable<DnsMode>("DnsMode", {"normal", "fakeIp", "redirHost", "hosts"},
                         {"normal", "fake-ip", "redir-host", "hosts"});
    expectTable<FindProcessMode>("FindProcessMode", {"always", "off"});
    expectTable<GeodataLoader>("GeodataLoader", {"standard", "memconservative"});
    expectTable<ExternalControllerStatus>("ExternalControllerStatus", {"close", "open"},
                                          {"", "127.0.0.1:9090"});
    expectTable<GeoResource>("GeoResource", {"MMDB", "ASN", "GEOIP", "GEOSITE"},
                             {"mmdb", "asn", "geoip", "geosite"});
    // Only the lower-case texts are used for JSON. The more tolerant parseGroupType, which also
    // takes names, is tested separately below.
    expectTable<GroupType>("GroupType", {"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"},
                           {"select", "url-test", "fallback", "load-balance", "relay"});
    expectTable<RuleTarget>("RuleTarget", {"DIRECT", "REJECT"});
    expectTable<CoreEventType>("CoreEventType", {"log", "delay", "request", "loaded", "crash", "geoUpdate"});
    expectTable<TrafficUnit>("TrafficUnit", {"B", "KB", "MB", "GB", "TB"});
    expectTable<AccessControlMode>("AccessControlMode", {"acceptSelected", "rejectSelected"});
    expectTable<AccessSortType>("AccessSortType", {"none", "name", "time"});
    expectTable<RouteMode>("RouteMode", {"bypassPrivate", "config"});
    expectTable<ProxiesType>("ProxiesType", {"tab", "list"});
    expectTable<ProxiesLayout>("ProxiesLayout", {"loose", "standard", "tight"});
    expectTable<ProxyCardType>("ProxyCardType", {"expand", "shrink", "min"});
    expectTable<ProxiesSortType>("ProxiesSortType", {"none", "delay", "name"});
    expectTable<ProxiesIconStyle>("ProxiesIconStyle", {"none", "standard", "icon"});
    expectTable<HotAction>("HotAction", {"start", "view", "mode", "proxy", "tun"});
    expectTable<KeyboardModifier>("KeyboardModifier", {"alt", "capsLock", "control", "fn", "meta", "shift"});
    expectTable<DashboardWidget>(
        "DashboardWidget",
        {"networkSpeed", "outboundModeV2", "outboundMode", "trafficUsage", "networkDetection", "tunButton",
         "vpnButton", "systemProxyButton", "intranetIp", "memoryInfo"});
    expectTable<RestoreStrategy>("RestoreStrategy", {"compatible", "override"});
    expectTable<ThemeMode>("ThemeMode", {"system", "light", "dark"});
    expectTable<SchemeVariant>("SchemeVariant", {"tonalSpot", "fidelity", "monochrome", "neutral", "vibrant",
                                                 "expressive", "content", "rainbow", "fruitSalad"});
    expectTable<OverwriteType>("OverwriteType", {"standard", "script", "custom"});
    expectTable<RuleScene>("RuleScene", {"added", "disabled", "custom"});
    expectTable<ProfileType>("ProfileType", {"file", "url"});
    expectTable<ResultType>("ResultType", {"success", "error"});
    expectTable<CoreStatus>("CoreStatus", {"connecting", "connected", "disconnected"});
    expectTable<TunAuthorizationState>("TunAuthorizationState", {"none", "authorized", "unauthorized"});
    expectTable<AuthorizeCode>("AuthorizeCode", {"none", "success", "error"});
    expectTable<FunctionTag>(
        "FunctionTag", {"updateConfig", "updateGroups", "applyProfile", "savePreferences", "changeProxy",
                        "checkIp", "handleWill", "updateDelay", "autoLaunch", "renderPause", "logs",
                        "requests", "loadedProvider", "suspend"});
    expectTable<LoadingTag>("LoadingTag", {"profiles", "backup_restore", "proxies", "batteryOptimization"});
    expectTable<QueryTag>("QueryTag", {"proxies"});
    expectTable<RestoreOption>("RestoreOption", {"all", "onlyProfiles"});
    expectTable<PageLabel>("PageLabel", {"dashboard", "proxies", "profiles", "tools", "logs", "requests",
                                         "resources", "connections"});
    expectTable<ViewMode>("ViewMode", {"mobile", "laptop", "desktop"});
    expectTable<NavigationItemMode>("NavigationItemMode", {"mobile", "desktop", "more"});
    expectTable<SupportPlatform>("SupportPlatform", {"Windows", "MacOS", "Linux", "Android"});
    expectTable<ItemPosition>("ItemPosition", {"start", "middle", "end", "startAndEnd"});
    // "delete" is a C++ keyword, so the enumerator itself must be spelt differently in code. The
    // name table still has to report plain "delete".
    expectTable<ChipType>("ChipType", {"action", "delete"});
    expectTable<CommonCardType>("CommonCardType", {"plain", "filled"});
    expectTable<Language>("Language", {"yaml", "javaScript", "json"});
}

TEST(EnumTable, TextsAreCaseSensitive) {
    // The text is "rule", so a difference in one capital is enough for no match.
    EXPECT_FALSE(enumFromText<Mode>("Rule"));
    EXPECT_FALSE(enumFromText<DnsMode>("fakeIp"));  // the name is not the written text
    // An unknown text yields the caller's second argument instead of an error.
    EXPECT_EQ(enumFromTextOr<FindProcessMode>("sometimes", FindProcessMode::always), FindProcessMode::always);
}

// One expected line per rule action. The name is what JSON holds, the value is the word in rule
// text, added tells whether addedRuleActions lists the action, and hasParams is the expected
// answer of ruleActionHasParams.
struct RuleActionRow {
    RuleAction action;
    std::string name;
    std::string value;
    std::string descKey;
    bool added;
    bool hasParams;
};

// Rows must stay in declaration order, because the loop compares each action's underlying value
// with its row index. A new action therefore goes into the table at the same place as in the
// enumeration.
TEST(RuleActionTest, EveryActionHasItsNameValueDescriptionAndFlags) {
    const std::vector<RuleActionRow> rows{
        {RuleAction::DOMAIN, "DOMAIN", "DOMAIN", "ruleActionDomainDesc", true, false},
        {RuleAction::DOMAIN_SUFFIX, "DOMAIN_SUFFIX", "DOMAIN-SUFFIX", "ruleActionDomainSuffixDesc", true,
         false},
        {RuleAction::DOMAIN_KEYWORD, "DOMAIN_KEYWORD", "DOMAIN-KEYWORD", "ruleActionDomainKeywordDesc", true,
         false},
        {RuleAction::DOMAIN_REGEX, "DOMAIN_REGEX", "DOMAIN-REGEX", "ruleActionDomainRegexDesc", true, false},
        {RuleAction::GEOSITE, "GEOSITE", "GEOSITE", "ruleActionGeositeDesc", true, false},
        {RuleAction::IP_CIDR, "IP_CIDR", "IP-CIDR", "ruleActionIpCidrDesc", true, true},
        {RuleAction::IP_CIDR6, "IP_CIDR6", "IP-CIDR6", "ruleActionIpCidr6Desc", true, true},
        {RuleAction::IP_SUFFIX, "IP_SUFFIX", "IP-SUFFIX", "ruleActionIpSuffixDesc", true, true},
        {RuleAction::IP_ASN, "IP_ASN", "IP-ASN", "ruleActionIpAsnDesc", true, true},
        {RuleAction::GEOIP, "GEOIP", "GEOIP", "ruleActionGeoipDesc", true, true},
        {RuleAction::SRC_GEOIP, "SRC_GEOIP", "SRC-GEOIP", "ruleActionSrcGeoipDesc", true, false},
        {RuleAction::SRC_IP_ASN, "SRC_IP_ASN", "SRC-IP-ASN", "ruleActionSrcIpAsnDesc", true, true},
        {RuleAction::SRC_IP_CIDR, "SRC_IP_CIDR", "SRC-IP-CIDR", "ruleActionSrcIpCidrDesc", true, false},
        {RuleAction::SRC_IP_SUFFIX, "SRC_IP_SUFFIX", "SRC-IP-SUFFIX", "ruleActionSrcIpSuffixDesc", true,
         false},
        {RuleAction::DST_PORT, "DST_PORT", "DST-PORT", "ruleActionDstPortDesc", true, false},
        {RuleAction::SRC_PORT, "SRC_PORT", "SRC-PORT", "ruleActionSrcPortDesc", true, false},
        {RuleAction::IN_PORT, "IN_PORT", "IN-PORT", "ruleActionInPortDesc", true, false},
        {RuleAction::IN_TYPE, "IN_TYPE", "IN-TYPE", "ruleActionInTypeDesc", true, false},
        {RuleAction::IN_USER, "IN_USER", "IN-USER", "ruleActionInUserDesc", true, false},
        {RuleAction::IN_NAME, "IN_NAME", "IN-NAME", "ruleActionInNameDesc", true, false},
        {RuleAction::PROCESS_PATH, "PROCESS_PATH", "PROCESS-PATH", "ruleActionProcessPathDesc", true, false},
        {RuleAction::PROCESS_PATH_REGEX, "PROCESS_PATH_REGEX", "PROCESS-PATH-REGEX",
         "ruleActionProcessPathRegexDesc", true, false},
        {RuleAction::PROCESS_NAME, "PROCESS_NAME", "PROCESS-NAME", "ruleActionProcessNameDesc", true, false},
        {RuleAction::PROCESS_NAME_REGEX, "PROCESS_NAME_REGEX", "PROCESS-NAME-REGEX",
         "ruleActionProcessNameRegexDesc", true, false},
        {RuleAction::UID, "UID", "UID", "ruleActionUidDesc", true, false},
        {RuleAction::NETWORK, "NETWORK", "NETWORK", "ruleActionNetworkDesc", true, false},
        {RuleAction::DSCP, "DSCP", "DSCP", "ruleActionDscpDesc", true, false},
        {RuleAction::RULE_SET, "RULE_SET", "RULE-SET", "ruleActionRuleSetDesc", false, true},
        {RuleAction::AND, "AND", "AND", "ruleActionAndDesc", true, false},
        {RuleAction::OR, "OR", "OR", "ruleActionOrDesc", true, false},
        {RuleAction::NOT, "NOT", "NOT", "ruleActionNotDesc", true, false},
        {RuleAction::SUB_RULE, "SUB_RULE", "SUB-RULE", "ruleActionSubRuleDesc", false, false},
        {RuleAction::MATCH, "MATCH", "MATCH", "ruleActionMatchDesc", false, false},
    };
    // Catches an action that was added to the enumeration without a row here. The loop alone would
    // miss one appended at the end, since it walks the rows and not the enumeration.
    ASSERT_EQ(rows.size(), enumValues<RuleAction>().size());
    // Filled from the added flags while the rows are walked, so it ends up in declaration order.
    // Comparing it with addedRuleActions then checks both membership and order.
    std::vector<RuleAction> expectedAdded;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<std::size_t>(row.action), i);
        EXPECT_EQ(enumName(row.action), row.name);
        EXPECT_EQ(Json(row.action), Json(row.name));        // JSON and database: the name
        EXPECT_EQ(ruleActionValue(row.action), row.value);  // rule text: the core's word
        // Closes the round trip for rule text: DOMAIN_SUFFIX gives "DOMAIN-SUFFIX", and that word
        // must lead back to the same action.
        EXPECT_EQ(ruleActionFromValue(row.value), row.action);
        EXPECT_EQ(ruleActionDescKey(row.action), row.descKey);
        EXPECT_EQ(ruleActionHasParams(row.action), row.hasParams);
        if (row.added) {
            expectedAdded.push_back(row.action);
        }
    }
    EXPECT_EQ(addedRuleActions(), expectedAdded);
    // The table has 33 rows, and RULE_SET, SUB_RULE and MATCH are not added, which leaves 30. The
    // fixed number makes a changed flag show up even when table and code were changed together.
    EXPECT_EQ(addedRuleActions().size(), 30u);
    EXPECT_EQ(addedRuleActions().front(), RuleAction::DOMAIN);
    // SUB_RULE and MATCH come after NOT in the enumeration but are not added, so NOT is the last
    // one listed.
    EXPECT_EQ(addedRuleActions().back(), RuleAction::NOT);
    // The two spellings are not interchangeable. The rule text parser refuses the underscore name,
    // and the JSON reader refuses the hyphenated word, so a value must be read by the counterpart
    // of the function that wrote it.
    EXPECT_FALSE(ruleActionFromValue("DOMAIN_SUFFIX"));
    EXPECT_THROW(Json("DOMAIN-SUFFIX").get<RuleAction>(), EnumTextError);
}

TEST(RuleTargetTest, BaseTargets) {
    EXPECT_EQ(ruleTargetBaseTargets(), (std::vector<std::string>{"DIRECT", "REJECT"}));
}

// parseGroupType ignores case and takes either the written text or the name, so "url-test",
// "URLTest" and "URL-TEST" all give URLTest. parseEnumText, by contrast, needs the exact text.
TEST(GroupTypeTest, ParseFoldsCaseAndTakesBothWordsAndNames) {
    const std::vector<std::pair<std::string, GroupType>> accepted{
        {"select", GroupType::Selector},
        {"Selector", GroupType::Selector},
        {"url-test", GroupType::URLTest},
        {"URLTest", GroupType::URLTest},
        {"URL-TEST", GroupType::URLTest},
        {"fallback", GroupType::Fallback},
        {"Fallback", GroupType::Fallback},
        {"load-balance", GroupType::LoadBalance},
        {"LoadBalance", GroupType::LoadBalance},
        {"relay", GroupType::Relay},
        {"RELAY", GroupType::Relay},
    };
    for (const auto& [text, type] : accepted) {
        EXPECT_EQ(parseGroupType(text), type) << text;
    }
    // Case is the only thing that is folded. An underscore does not stand for a hyphen, the whole
    // word must match, and leading blanks are not trimmed. The failure is an UnimplementedError,
    // not the EnumTextError of the general parser.
    for (const char* text : {"url_test", "load_balance", "", "selects", " select"}) {
        EXPECT_THROW(parseGroupType(text), UnimplementedError) << text;
    }
}

TEST(GroupTypeTest, ComputedSelectedAndValueList) {
    std::vector<GroupType> computed;
    // Walking the whole enumeration also proves the negative answers: Selector, LoadBalance and
    // Relay must not count as computed. A group type added later is included without a change to
    // the loop.
    for (GroupType type : enumValues<GroupType>()) {
        if (isComputedSelected(type)) {
            computed.push_back(type);
        }
    }
    EXPECT_EQ(computed, (std::vector<GroupType>{GroupType::URLTest, GroupType::Fallback}));
    // The list function returns names, while groupTypeValue returns the written text. LoadBalance
    // is thus "LoadBalance" in the list but "load-balance" as a single value.
    EXPECT_EQ(groupTypeValueList(),
              (std::vector<std::string>{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"}));
    EXPECT_EQ(groupTypeValue(GroupType::LoadBalance), "load-balance");
}

// Besides the texts in the enumeration table, this reader takes the hyphenated variants "geo-ip"
// and "geo-site". These are read only; writing gives "geoip" and "geosite".
TEST(GeoResourceTest, FromJsonIsExactAndCaseSensitive) {
    const std::vector<std::pair<std::string, GeoResource>> accepted{
        {"mmdb", GeoResource::MMDB},    {"asn", GeoResource::ASN},         {"geoip", GeoResource::GEOIP},
        {"geo-ip", GeoResource::GEOIP}, {"geosite", GeoResource::GEOSITE}, {"geo-site", GeoResource::GEOSITE},
    };
    for (const auto& [text, resource] : accepted) {
        EXPECT_EQ(geoResourceFromJson(text), resource) << text;
    }
    // Unlike parseGroupType, this reader does not fold case and does not accept the names, so
    // "GEOIP" fails although it is the name of a value.
    for (const char* text : {"GEOIP", "MMDB", "Geosite", "geo_ip", ""}) {
        // A try block is used instead of EXPECT_THROW because the contents of the exception are
        // checked too.
        try {
            geoResourceFromJson(text);
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // leaving the test, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted " << text;
        } catch (const InvalidArgumentError& error) {
            EXPECT_EQ(error.name(), "value");
            EXPECT_EQ(error.value(), text);
            EXPECT_EQ(error.message(), "Invalid geo resource");
        }
    }
}

TEST(GeoResourceTest, UpdatingKeyUsesTheName) {
    // The key is built from the upper-case name, not from the text "geosite". Code that builds or
    // looks up such a key by text would miss it.
    EXPECT_EQ(geoResourceUpdatingKey(GeoResource::GEOSITE), "geo_resource_GEOSITE");
    EXPECT_EQ(geoResourceUpdatingKey(GeoResource::MMDB), "geo_resource_MMDB");
}

TEST(LogLevelTest, ColorRoles) {
    EXPECT_EQ(logLevelColorRole(LogLevel::debug), "onSurfaceVariant");
    // info has no colour role of its own, and the result is an empty optional. Callers have to
    // handle that case before using the string.
    EXPECT_EQ(logLevelColorRole(LogLevel::info), std::nullopt);
    EXPECT_EQ(logLevelColorRole(LogLevel::warning), "tertiary");
    EXPECT_EQ(logLevelColorRole(LogLevel::error), "error");
    EXPECT_EQ(logLevelColorRole(LogLevel::silent), "outline");
}

TEST(KeyboardModifierTest, PhysicalKeys) {
    using V = std::vector<std::uint32_t>;
    // Copies the returned range into a vector so that it can be compared with a literal list. The
    // comparison includes order, so the left key must come before the right one.
    auto keys = [](KeyboardModifier m) {
        auto span = keyboardModifierPhysicalKeys(m);
        return V(span.begin(), span.end());
    };
    EXPECT_EQ(keys(KeyboardModifier::alt), (V{physical_key::altLeft, physical_key::altRight}));
    EXPECT_EQ(keys(KeyboardModifier::capsLock), (V{physical_key::capsLock}));
    EXPECT_EQ(keys(KeyboardModifier::control), (V{physical_key::controlLeft, physical_key::controlRight}));
    EXPECT_EQ(keys(KeyboardModifier::fn), (V{physical_key::fn}));
    EXPECT_EQ(keys(KeyboardModifier::meta), (V{physical_key::metaLeft, physical_key::metaRight}));
    EXPECT_EQ(keys(KeyboardModifier::shift), (V{physical_key::shiftLeft, physical_key::shiftRight}));
}

// Checks card name, column span and platform availability for the ten widgets.
TEST(DashboardWidgetTest, CardsSpansAndPlatforms) {
    struct Row {
        DashboardWidget widget;
        std::string card;
        int columns;
        // A single flag is enough for Windows, Linux and MacOS, because the three must give the
        // same answer. Only vpnButton has it false.
        bool desktop;
    };
    const std::vector<Row> rows{
        {DashboardWidget::networkSpeed, "NetworkSpeed", 8, true},
        {DashboardWidget::outboundModeV2, "OutboundModeV2", 8, true},
        {DashboardWidget::outboundMode, "OutboundMode", 4, true},
        {DashboardWidget::trafficUsage, "TrafficUsage", 4, true},
        {DashboardWidget::networkDetection, "NetworkDetection", 4, true},
        {DashboardWidget::tunButton, "TUNButton", 4, true},
        {DashboardWidget::vpnButton, "VpnButton", 4, false},
        {DashboardWidget::systemProxyButton, "SystemProxyButton", 4, true},
        {DashboardWidget::intranetIp, "IntranetIP", 4, true},
        {DashboardWidget::memoryInfo, "MemoryInfo", 4, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.card);
        EXPECT_EQ(dashboardWidgetCard(row.widget), row.card);
        EXPECT_EQ(dashboardWidgetColumns(row.widget), row.columns);
        for (SupportPlatform platform :
             {SupportPlatform::Windows, SupportPlatform::Linux, SupportPlatform::MacOS}) {
            EXPECT_EQ(isDashboardWidgetOffered(row.widget, platform), row.desktop);
        }
        // Android must offer the eight other widgets; for tunButton and systemProxyButton either
        // answer passes here.
        EXPECT_TRUE(isDashboardWidgetOffered(row.widget, SupportPlatform::Android) ||
                    row.widget == DashboardWidget::tunButton ||
                    row.widget == DashboardWidget::systemProxyButton);
    }
    // With the platform left out, the default has to answer as the desktop platforms do for
    // vpnButton.
    EXPECT_FALSE(isDashboardWidgetOffered(DashboardWidget::vpnButton));
    // The order is part of the expectation and differs from declaration order: systemProxyButton
    // comes second here but eighth in the enumeration. Seven of the ten widgets are in the default
    // set; outboundModeV2, vpnButton and memoryInfo are not.
    EXPECT_EQ(defaultDashboardWidgets(),
              (std::vector<DashboardWidget>{DashboardWidget::networkSpeed, DashboardWidget::systemProxyButton,
                                            DashboardWidget::tunButton, DashboardWidget::outboundMode,
                                            DashboardWidget::networkDetection, DashboardWidget::trafficUsage,
                                            DashboardWidget::intranetIp}));
}

// Upper bounds belong to the smaller mode: 600 is still mobile and 840 is still laptop.
TEST(ViewModeTest, WidthBounds) {
    EXPECT_EQ(viewModeForWidth(0), ViewMode::mobile);
    EXPECT_EQ(viewModeForWidth(600), ViewMode::mobile);
    // The width is a floating-point number. If it were cut to an integer, 600.5 would become 600
    // and wrongly count as mobile.
    EXPECT_EQ(viewModeForWidth(600.5), ViewMode::laptop);
    EXPECT_EQ(viewModeForWidth(840), ViewMode::laptop);
    EXPECT_EQ(viewModeForWidth(841), ViewMode::desktop);
    // Comparisons with NaN are false, so upper-bound tests that run from small to large fall
    // through to desktop. Turning them round into "greater than" tests would change this result.
    EXPECT_EQ(viewModeForWidth(std::numeric_limits<double>::quiet_NaN()), ViewMode::desktop);
}

TEST(EnumMiscTest, ExternalControllerAndProfileType) {
    EXPECT_EQ(externalControllerValue(ExternalControllerStatus::close), "");
    EXPECT_EQ(externalControllerValue(ExternalControllerStatus::open), "127.0.0.1:9090");
    EXPECT_EQ(profileTypeForUrl(""), ProfileType::file);
    EXPECT_EQ(profileTypeForUrl("https://example.com/sub"), ProfileType::url);
}

// A position describes where an item sits among the visible items, yet it is asked for by index
// into the full list. With "a" hidden, index 1 becomes start, index 2 stays middle and index 3 is
// end. Hidden items themselves report middle, so hiding all four gives middle throughout.
TEST(ItemPositionTest, VisualPositions) {
    using P = ItemPosition;
    const std::vector<std::string> items{"a", "b", "c", "d"};
    struct Case {
        std::set<std::string> hidden;
        // Holds one position per item, hidden ones included, because the loop reads it with the
        // item index.
        std::vector<P> expected;
    };
    const std::vector<Case> cases{
        {{}, {P::start, P::middle, P::middle, P::end}},
        {{"a"}, {P::middle, P::start, P::middle, P::end}},
        {{"d"}, {P::start, P::middle, P::end, P::middle}},
        {{"b", "c"}, {P::start, P::middle, P::middle, P::end}},
        {{"a", "b", "d"}, {P::middle, P::middle, P::startAndEnd, P::middle}},
        {{"a", "b", "c", "d"}, {P::middle, P::middle, P::middle, P::middle}},
        // A hidden entry that is not one of the items does not shrink the column.
        {{"zz"}, {P::start, P::middle, P::middle, P::end}},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(calculateVisualPosition(i, items, c.hidden), c.expected[i])
                << "index " << i << " hidden " << c.hidden.size();
        }
    }
    // A lone item is first and last at once, hence startAndEnd. Using int here also shows that the
    // function is not tied to strings.
    EXPECT_EQ(calculateVisualPosition(0, std::vector<int>{7}, std::set<int>{}), P::startAndEnd);
    // The list has four items, so 4 is the first invalid index. It must throw instead of reading
    // past the end.
    EXPECT_THROW(calculateVisualPosition(4, items, std::set<std::string>{}), std::out_of_range);
}

}  // namespace
}  // namespace brisel
