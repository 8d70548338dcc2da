/*
 * Holds the constant tables behind several enumerations and the functions that convert between
 * enumerators, configuration words and display data. Rule actions and dashboard widgets are rows
 * in arrays indexed by the enumerator's number, so row order must match the declaration order in
 * the header. The parsers differ in strictness: group types are case-folded, while rule actions
 * and geo resources must match exactly. Unknown text throws, except for rule actions, where it
 * gives nullopt. The functions change no shared state.
 */
#include "app/enum/enum.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace brisel {

namespace {

// One row of `kRuleActions`. The views refer to string literals, so they can be returned to
// callers without a lifetime concern.
struct RuleActionInfo {
    std::string_view value;
    std::string_view descKey;
    bool added;
    bool hasParams;
};

// Row i describes the enumerator with number i: DOMAIN is 0, DOMAIN-SUFFIX is 1, MATCH is 32. A
// new enumerator needs its row at the same position. The array size does not reveal swapped rows,
// and a forgotten row leaves an empty one at the end.
constexpr std::array<RuleActionInfo, 33> kRuleActions{{
    {"DOMAIN", "ruleActionDomainDesc", true, false},
    {"DOMAIN-SUFFIX", "ruleActionDomainSuffixDesc", true, false},
    {"DOMAIN-KEYWORD", "ruleActionDomainKeywordDesc", true, false},
    {"DOMAIN-REGEX", "ruleActionDomainRegexDesc", true, false},
    {"GEOSITE", "ruleActionGeositeDesc", true, false},
    {"IP-CIDR", "ruleActionIpCidrDesc", true, true},
    {"IP-CIDR6", "ruleActionIpCidr6Desc", true, true},
    {"IP-SUFFIX", "ruleActionIpSuffixDesc", true, true},
    {"IP-ASN", "ruleActionIpAsnDesc", true, true},
    {"GEOIP", "ruleActionGeoipDesc", true, true},
    {"SRC-GEOIP", "ruleActionSrcGeoipDesc", true, false},
    {"SRC-IP-ASN", "ruleActionSrcIpAsnDesc", true, true},
    {"SRC-IP-CIDR", "ruleActionSrcIpCidrDesc", true, false},
    {"SRC-IP-SUFFIX", "ruleActionSrcIpSuffixDesc", true, false},
    {"DST-PORT", "ruleActionDstPortDesc", true, false},
    {"SRC-PORT", "ruleActionSrcPortDesc", true, false},
    {"IN-PORT", "ruleActionInPortDesc", true, false},
    {"IN-TYPE", "ruleActionInTypeDesc", true, false},
    {"IN-USER", "ruleActionInUserDesc", true, false},
    {"IN-NAME", "ruleActionInNameDesc", true, false},
    {"PROCESS-PATH", "ruleActionProcessPathDesc", true, false},
    {"PROCESS-PATH-REGEX", "ruleActionProcessPathRegexDesc", true, false},
    {"PROCESS-NAME", "ruleActionProcessNameDesc", true, false},
    {"PROCESS-NAME-REGEX", "ruleActionProcessNameRegexDesc", true, false},
    {"UID", "ruleActionUidDesc", true, false},
    {"NETWORK", "ruleActionNetworkDesc", true, false},
    {"DSCP", "ruleActionDscpDesc", true, false},
    {"RULE-SET", "ruleActionRuleSetDesc", false, true},
    {"AND", "ruleActionAndDesc", true, false},
    {"OR", "ruleActionOrDesc", true, false},
    {"NOT", "ruleActionNotDesc", true, false},
    {"SUB-RULE", "ruleActionSubRuleDesc", false, false},
    {"MATCH", "ruleActionMatchDesc", false, false},
}};

// The checked access throws std::out_of_range for a number beyond the table, such as one cast from
// a bad integer.
const RuleActionInfo& info(RuleAction action) { return kRuleActions.at(static_cast<std::size_t>(action)); }

struct DashboardWidgetInfo {
    std::string_view card;
    int columns;
    // Refers to one of the platform arrays below, which have static storage and so outlive any
    // returned span.
    std::span<const SupportPlatform> platforms;
};

constexpr std::array<SupportPlatform, 4> kAllPlatforms{SupportPlatform::Windows, SupportPlatform::MacOS,
                                                       SupportPlatform::Linux, SupportPlatform::Android};
constexpr std::array<SupportPlatform, 3> kDesktopPlatforms{SupportPlatform::Linux, SupportPlatform::MacOS,
                                                           SupportPlatform::Windows};
constexpr std::array<SupportPlatform, 1> kAndroidOnly{SupportPlatform::Android};

// Follows the order of DashboardWidget, by the same rule as `kRuleActions`.
constexpr std::array<DashboardWidgetInfo, 10> kDashboardWidgets{{
    {"NetworkSpeed", 8, kAllPlatforms},
    {"OutboundModeV2", 8, kAllPlatforms},
    {"OutboundMode", 4, kAllPlatforms},
    {"TrafficUsage", 4, kAllPlatforms},
    {"NetworkDetection", 4, kAllPlatforms},
    {"TUNButton", 4, kDesktopPlatforms},
    {"VpnButton", 4, kAndroidOnly},
    {"SystemProxyButton", 4, kDesktopPlatforms},
    {"IntranetIP", 4, kAllPlatforms},
    {"MemoryInfo", 4, kAllPlatforms},
}};

const DashboardWidgetInfo& info(DashboardWidget widget) {
    return kDashboardWidgets.at(static_cast<std::size_t>(widget));
}

// Static arrays, because `keyboardModifierPhysicalKeys` returns spans into them. The left key
// comes first in each pair, which makes it the one shown.
constexpr std::array<std::uint32_t, 2> kAltKeys{physical_key::altLeft, physical_key::altRight};
constexpr std::array<std::uint32_t, 1> kCapsLockKeys{physical_key::capsLock};
constexpr std::array<std::uint32_t, 2> kControlKeys{physical_key::controlLeft, physical_key::controlRight};
constexpr std::array<std::uint32_t, 1> kFnKeys{physical_key::fn};
constexpr std::array<std::uint32_t, 2> kMetaKeys{physical_key::metaLeft, physical_key::metaRight};
constexpr std::array<std::uint32_t, 2> kShiftKeys{physical_key::shiftLeft, physical_key::shiftRight};

}  // namespace

GroupType parseGroupType(std::string_view text) {
    std::string lower(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Two spellings reach each of these types: the configuration word "url-test", and the core's
    // reported name "URLTest", which folds to "urltest".
    if (lower == "url-test" || lower == "urltest") {
        return GroupType::URLTest;
    }
    if (lower == "select" || lower == "selector") {
        return GroupType::Selector;
    }
    if (lower == "fallback") {
        return GroupType::Fallback;
    }
    if (lower == "load-balance" || lower == "loadbalance") {
        return GroupType::LoadBalance;
    }
    if (lower == "relay") {
        return GroupType::Relay;
    }
    throw UnimplementedError();
}

std::vector<std::string> groupTypeValueList() {
    std::vector<std::string> out;
    for (GroupType type : enumValues<GroupType>()) {
        out.emplace_back(enumName(type));
    }
    return out;
}

std::string_view ruleActionValue(RuleAction action) { return info(action).value; }

namespace {

// The rule actions by the length of their text, so that reading a rule
// compares its action word with a few candidates only.
struct RuleActionsOfLength {
    // Row numbers in `kRuleActions`, of which the first `count` are valid. The fullest length is
    // 7, with seven actions from GEOSITE to NETWORK, so one place is still free there.
    std::array<std::uint8_t, 8> actions{};
    std::size_t count = 0;
};
// The length of PROCESS-PATH-REGEX and PROCESS-NAME-REGEX. A longer action needs a larger value
// here.
constexpr std::size_t kLongestRuleAction = 18;
constexpr auto kRuleActionsByLength = [] {
    // One slot more than the longest length, so that 18 itself is a valid index. Lengths that no
    // action has, such as 0, keep a count of 0.
    std::array<RuleActionsOfLength, kLongestRuleAction + 1> table{};
    for (std::size_t i = 0; i < kRuleActions.size(); ++i) {
        // Out of range at compile time when an action outgrows the table.
        auto& slot = table.at(kRuleActions[i].value.size());
        // A ninth action of the same length also stops the build here, since this runs during
        // constant evaluation.
        slot.actions.at(slot.count++) = static_cast<std::uint8_t>(i);
    }
    return table;
}();

}  // namespace

std::optional<RuleAction> ruleActionFromValue(std::string_view value) {
    // Must precede the lookup below, whose index is not checked.
    if (value.size() > kLongestRuleAction) {
        return std::nullopt;
    }
    // "DST-PORT" has 8 characters and is compared with at most five actions instead of 33. Empty
    // text finds no candidates, and "domain" finds some but equals none, so both give nullopt.
    const RuleActionsOfLength& candidates = kRuleActionsByLength[value.size()];
    for (std::size_t k = 0; k < candidates.count; ++k) {
        const std::size_t i = candidates.actions[k];
        if (kRuleActions[i].value == value) {
            // The row number is also the enumerator's number, so the cast is the whole conversion.
            return static_cast<RuleAction>(i);
        }
    }
    return std::nullopt;
}

std::string_view ruleActionDescKey(RuleAction action) { return info(action).descKey; }

bool ruleActionHasParams(RuleAction action) { return info(action).hasParams; }

std::vector<RuleAction> addedRuleActions() {
    std::vector<RuleAction> out;
    for (RuleAction action : enumValues<RuleAction>()) {
        // Leaves 30 of the 33 actions, in declaration order.
        if (info(action).added) {
            out.push_back(action);
        }
    }
    return out;
}

std::vector<std::string> ruleTargetBaseTargets() {
    std::vector<std::string> out;
    for (RuleTarget target : enumValues<RuleTarget>()) {
        out.emplace_back(enumName(target));
    }
    return out;
}

GeoResource geoResourceFromJson(std::string_view text) {
    // No case folding here, unlike `parseGroupType`: "MMDB" is refused although it is the
    // enumerator's own name.
    if (text == "mmdb") {
        return GeoResource::MMDB;
    }
    if (text == "asn") {
        return GeoResource::ASN;
    }
    if (text == "geo-ip" || text == "geoip") {
        return GeoResource::GEOIP;
    }
    if (text == "geo-site" || text == "geosite") {
        return GeoResource::GEOSITE;
    }
    throw InvalidArgumentError("value", std::string(text), "Invalid geo resource");
}

std::string geoResourceUpdatingKey(GeoResource resource) {
    // Built from the enumerator's name, not its JSON text: GEOIP gives "geo_resource_GEOIP". Code
    // that looks the flag up must use the same form.
    return "geo_resource_" + std::string(enumName(resource));
}

std::optional<std::string_view> logLevelColorRole(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "onSurfaceVariant";
        case LogLevel::info:
            // No role of its own: the caller keeps its default colour.
            return std::nullopt;
        case LogLevel::warning:
            return "tertiary";
        case LogLevel::error:
            return "error";
        case LogLevel::silent:
            return "outline";
    }
    // Reached only by a number outside the enumeration, which is then treated like `info`.
    return std::nullopt;
}

std::span<const std::uint32_t> keyboardModifierPhysicalKeys(KeyboardModifier modifier) {
    switch (modifier) {
        case KeyboardModifier::alt:
            return kAltKeys;
        case KeyboardModifier::capsLock:
            return kCapsLockKeys;
        case KeyboardModifier::control:
            return kControlKeys;
        case KeyboardModifier::fn:
            return kFnKeys;
        case KeyboardModifier::meta:
            return kMetaKeys;
        case KeyboardModifier::shift:
            return kShiftKeys;
    }
    // A value outside the enumeration gives an empty span, so taking the first key needs a check
    // when the value may come from a cast.
    return {};
}

SupportPlatform currentPlatform() {
#if defined(_WIN32)
    return SupportPlatform::Windows;
#elif defined(__APPLE__)
    return SupportPlatform::MacOS;
#elif defined(__ANDROID__)
    return SupportPlatform::Android;
#else
    // Any target not named above counts as Linux, so Android needs its own branch before this one.
    return SupportPlatform::Linux;
#endif
}

std::string_view dashboardWidgetCard(DashboardWidget widget) { return info(widget).card; }

int dashboardWidgetColumns(DashboardWidget widget) { return info(widget).columns; }

std::span<const SupportPlatform> dashboardWidgetPlatforms(DashboardWidget widget) {
    return info(widget).platforms;
}

bool isDashboardWidgetOffered(DashboardWidget widget, SupportPlatform platform) {
    const auto platforms = dashboardWidgetPlatforms(widget);
    // The whole list is searched, so the differing order of the platform arrays has no effect.
    // `vpnButton` is found for Android only, `tunButton` for the three desktop systems.
    return std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
}

std::vector<DashboardWidget> defaultDashboardWidgets() {
    // The list is the same on every platform, although the system proxy and TUN buttons are
    // desktop-only in the table; `isDashboardWidgetOffered` tells which entries apply. The order
    // is a layout choice and differs from the declaration order.
    return {DashboardWidget::networkSpeed, DashboardWidget::systemProxyButton, DashboardWidget::tunButton,
            DashboardWidget::outboundMode, DashboardWidget::networkDetection,  DashboardWidget::trafficUsage,
            DashboardWidget::intranetIp};
}

ViewMode viewModeForWidth(double width) {
    // NaN fails both comparisons below and would end at the same result; this states the case
    // openly and keeps it if the comparisons are rearranged.
    if (std::isnan(width)) {
        return ViewMode::desktop;
    }
    // Both limits belong to the smaller class: 600 is mobile, 600.5 and 840 are laptop, 841 is
    // desktop. The order matters, since a width of 500 also passes the second test.
    if (width <= 600) {
        return ViewMode::mobile;
    }
    if (width <= 840) {
        return ViewMode::laptop;
    }
    return ViewMode::desktop;
}

}  // namespace brisel
