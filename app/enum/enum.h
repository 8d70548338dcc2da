#pragma once

// The client's closed vocabularies: the words of the proxy core's
// configuration, the choices stored in the settings document and the
// database, and the keys and states passed around by the client itself.
//
// Enumerators are lowerCamelCase except where the value is the core's own
// word (`RuleAction`, `GeoResource`, `GroupType`, `RuleTarget`, `TrafficUnit`)
// or a platform's name (`SupportPlatform`). Declaration order is the order of
// every list of all values. See enum_support.h for names, texts and JSON.

#include "app/enum/enum_support.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// ---------------------------------------------------------------------------
// Core configuration and core traffic

enum class Mode { rule, global, direct };
template <>
struct EnumTraits<Mode> {
    static constexpr std::string_view typeName = "Mode";
    static constexpr std::array<std::string_view, 3> names{"rule", "global", "direct"};
};

enum class LogLevel { debug, info, warning, error, silent };
template <>
struct EnumTraits<LogLevel> {
    static constexpr std::string_view typeName = "LogLevel";
    static constexpr std::array<std::string_view, 5> names{"debug", "info", "warning", "error", "silent"};
};

enum class TunStack { gvisor, system, mixed };
template <>
struct EnumTraits<TunStack> {
    static constexpr std::string_view typeName = "TunStack";
    static constexpr std::array<std::string_view, 3> names{"gvisor", "system", "mixed"};
};

enum class DnsMode { normal, fakeIp, redirHost, hosts };
template <>
struct EnumTraits<DnsMode> {
    static constexpr std::string_view typeName = "DnsMode";
    static constexpr std::array<std::string_view, 4> names{"normal", "fakeIp", "redirHost", "hosts"};
    static constexpr std::array<std::string_view, 4> texts{"normal", "fake-ip", "redir-host", "hosts"};
};

enum class FindProcessMode { always, off };
template <>
struct EnumTraits<FindProcessMode> {
    static constexpr std::string_view typeName = "FindProcessMode";
    static constexpr std::array<std::string_view, 2> names{"always", "off"};
};

enum class GeodataLoader { standard, memconservative };
template <>
struct EnumTraits<GeodataLoader> {
    static constexpr std::string_view typeName = "GeodataLoader";
    static constexpr std::array<std::string_view, 2> names{"standard", "memconservative"};
};

// Written as the address the core's external controller listens on.
enum class ExternalControllerStatus { close, open };
template <>
struct EnumTraits<ExternalControllerStatus> {
    static constexpr std::string_view typeName = "ExternalControllerStatus";
    static constexpr std::array<std::string_view, 2> names{"close", "open"};
    static constexpr std::array<std::string_view, 2> texts{"", "127.0.0.1:9090"};
};
constexpr std::string_view externalControllerValue(ExternalControllerStatus status) {
    return enumText(status);
}

// Written (geo data URL map keys) as "mmdb", "asn", "geoip", "geosite"; read
// with geoResourceFromJson, which also takes "geo-ip" and "geo-site".
enum class GeoResource { MMDB, ASN, GEOIP, GEOSITE };
template <>
struct EnumTraits<GeoResource> {
    static constexpr std::string_view typeName = "GeoResource";
    static constexpr std::array<std::string_view, 4> names{"MMDB", "ASN", "GEOIP", "GEOSITE"};
    static constexpr std::array<std::string_view, 4> texts{"mmdb", "asn", "geoip", "geosite"};
};

// Written as the core's configuration word ("select", "url-test", ...); the
// core's own group listing reports the name ("Selector", "URLTest", ...).
enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };
template <>
struct EnumTraits<GroupType> {
    static constexpr std::string_view typeName = "GroupType";
    static constexpr std::array<std::string_view, 5> names{"Selector", "URLTest", "Fallback", "LoadBalance",
                                                           "Relay"};
    static constexpr std::array<std::string_view, 5> texts{"select", "url-test", "fallback", "load-balance",
                                                           "relay"};
};

// Written by name in JSON and the database; rule text uses ruleActionValue.
enum class RuleAction {
    DOMAIN,
    DOMAIN_SUFFIX,
    DOMAIN_KEYWORD,
    DOMAIN_REGEX,
    GEOSITE,
    IP_CIDR,
    IP_CIDR6,
    IP_SUFFIX,
    IP_ASN,
    GEOIP,
    SRC_GEOIP,
    SRC_IP_ASN,
    SRC_IP_CIDR,
    SRC_IP_SUFFIX,
    DST_PORT,
    SRC_PORT,
    IN_PORT,
    IN_TYPE,
    IN_USER,
    IN_NAME,
    PROCESS_PATH,
    PROCESS_PATH_REGEX,
    PROCESS_NAME,
    PROCESS_NAME_REGEX,
    UID,
    NETWORK,
    DSCP,
    RULE_SET,
    AND,
    OR,
    NOT,
    SUB_RULE,
    MATCH,
};
template <>
struct EnumTraits<RuleAction> {
    static constexpr std::string_view typeName = "RuleAction";
    static constexpr std::array<std::string_view, 33> names{"DOMAIN",
                                                            "DOMAIN_SUFFIX",
                                                            "DOMAIN_KEYWORD",
                                                            "DOMAIN_REGEX",
                                                            "GEOSITE",
                                                            "IP_CIDR",
                                                            "IP_CIDR6",
                                                            "IP_SUFFIX",
                                                            "IP_ASN",
                                                            "GEOIP",
                                                            "SRC_GEOIP",
                                                            "SRC_IP_ASN",
                                                            "SRC_IP_CIDR",
                                                            "SRC_IP_SUFFIX",
                                                            "DST_PORT",
                                                            "SRC_PORT",
                                                            "IN_PORT",
                                                            "IN_TYPE",
                                                            "IN_USER",
                                                            "IN_NAME",
                                                            "PROCESS_PATH",
                                                            "PROCESS_PATH_REGEX",
                                                            "PROCESS_NAME",
                                                            "PROCESS_NAME_REGEX",
                                                            "UID",
                                                            "NETWORK",
                                                            "DSCP",
                                                            "RULE_SET",
                                                            "AND",
                                                            "OR",
                                                            "NOT",
                                                            "SUB_RULE",
                                                            "MATCH"};
};

enum class RuleTarget { DIRECT, REJECT };
template <>
struct EnumTraits<RuleTarget> {
    static constexpr std::string_view typeName = "RuleTarget";
    static constexpr std::array<std::string_view, 2> names{"DIRECT", "REJECT"};
};

enum class CoreEventType { log, delay, request, loaded, crash, geoUpdate };
template <>
struct EnumTraits<CoreEventType> {
    static constexpr std::string_view typeName = "CoreEventType";
    static constexpr std::array<std::string_view, 6> names{"log",    "delay", "request",
                                                           "loaded", "crash", "geoUpdate"};
};

// Units of a byte count, each 1024 times the previous one.
enum class TrafficUnit { B, KB, MB, GB, TB };
template <>
struct EnumTraits<TrafficUnit> {
    static constexpr std::string_view typeName = "TrafficUnit";
    static constexpr std::array<std::string_view, 5> names{"B", "KB", "MB", "GB", "TB"};
};

// ---------------------------------------------------------------------------
// Stored in the settings document

enum class AccessControlMode { acceptSelected, rejectSelected };
template <>
struct EnumTraits<AccessControlMode> {
    static constexpr std::string_view typeName = "AccessControlMode";
    static constexpr std::array<std::string_view, 2> names{"acceptSelected", "rejectSelected"};
};

enum class AccessSortType { none, name, time };
template <>
struct EnumTraits<AccessSortType> {
    static constexpr std::string_view typeName = "AccessSortType";
    static constexpr std::array<std::string_view, 3> names{"none", "name", "time"};
};

enum class RouteMode { bypassPrivate, config };
template <>
struct EnumTraits<RouteMode> {
    static constexpr std::string_view typeName = "RouteMode";
    static constexpr std::array<std::string_view, 2> names{"bypassPrivate", "config"};
};

enum class ProxiesType { tab, list };
template <>
struct EnumTraits<ProxiesType> {
    static constexpr std::string_view typeName = "ProxiesType";
    static constexpr std::array<std::string_view, 2> names{"tab", "list"};
};

enum class ProxiesLayout { loose, standard, tight };
template <>
struct EnumTraits<ProxiesLayout> {
    static constexpr std::string_view typeName = "ProxiesLayout";
    static constexpr std::array<std::string_view, 3> names{"loose", "standard", "tight"};
};

enum class ProxyCardType { expand, shrink, min };
template <>
struct EnumTraits<ProxyCardType> {
    static constexpr std::string_view typeName = "ProxyCardType";
    static constexpr std::array<std::string_view, 3> names{"expand", "shrink", "min"};
};

enum class ProxiesSortType { none, delay, name };
template <>
struct EnumTraits<ProxiesSortType> {
    static constexpr std::string_view typeName = "ProxiesSortType";
    static constexpr std::array<std::string_view, 3> names{"none", "delay", "name"};
};

enum class ProxiesIconStyle { none, standard, icon };
template <>
struct EnumTraits<ProxiesIconStyle> {
    static constexpr std::string_view typeName = "ProxiesIconStyle";
    static constexpr std::array<std::string_view, 3> names{"none", "standard", "icon"};
};

enum class HotAction { start, view, mode, proxy, tun };
template <>
struct EnumTraits<HotAction> {
    static constexpr std::string_view typeName = "HotAction";
    static constexpr std::array<std::string_view, 5> names{"start", "view", "mode", "proxy", "tun"};
};

enum class KeyboardModifier { alt, capsLock, control, fn, meta, shift };
template <>
struct EnumTraits<KeyboardModifier> {
    static constexpr std::string_view typeName = "KeyboardModifier";
    static constexpr std::array<std::string_view, 6> names{"alt", "capsLock", "control",
                                                           "fn",  "meta",     "shift"};
};

enum class DashboardWidget {
    networkSpeed,
    outboundModeV2,
    outboundMode,
    trafficUsage,
    networkDetection,
    tunButton,
    vpnButton,
    systemProxyButton,
    intranetIp,
    memoryInfo,
};
template <>
struct EnumTraits<DashboardWidget> {
    static constexpr std::string_view typeName = "DashboardWidget";
    static constexpr std::array<std::string_view, 10> names{
        "networkSpeed", "outboundModeV2", "outboundMode",      "trafficUsage", "networkDetection",
        "tunButton",    "vpnButton",      "systemProxyButton", "intranetIp",   "memoryInfo"};
};

enum class RestoreStrategy { compatible, override };
template <>
struct EnumTraits<RestoreStrategy> {
    static constexpr std::string_view typeName = "RestoreStrategy";
    static constexpr std::array<std::string_view, 2> names{"compatible", "override"};
};

// Theme of the settings document: brightness choice and colour-scheme
// variant of the generated palette.
enum class ThemeMode { system, light, dark };
template <>
struct EnumTraits<ThemeMode> {
    static constexpr std::string_view typeName = "ThemeMode";
    static constexpr std::array<std::string_view, 3> names{"system", "light", "dark"};
};

enum class SchemeVariant {
    tonalSpot,
    fidelity,
    monochrome,
    neutral,
    vibrant,
    expressive,
    content,
    rainbow,
    fruitSalad,
};
template <>
struct EnumTraits<SchemeVariant> {
    static constexpr std::string_view typeName = "SchemeVariant";
    static constexpr std::array<std::string_view, 9> names{"tonalSpot", "fidelity", "monochrome",
                                                           "neutral",   "vibrant",  "expressive",
                                                           "content",   "rainbow",  "fruitSalad"};
};

// ---------------------------------------------------------------------------
// Stored in records and in the database

enum class OverwriteType { standard, script, custom };
template <>
struct EnumTraits<OverwriteType> {
    static constexpr std::string_view typeName = "OverwriteType";
    static constexpr std::array<std::string_view, 3> names{"standard", "script", "custom"};
};

enum class RuleScene { added, disabled, custom };
template <>
struct EnumTraits<RuleScene> {
    static constexpr std::string_view typeName = "RuleScene";
    static constexpr std::array<std::string_view, 3> names{"added", "disabled", "custom"};
};

enum class ProfileType { file, url };
template <>
struct EnumTraits<ProfileType> {
    static constexpr std::string_view typeName = "ProfileType";
    static constexpr std::array<std::string_view, 2> names{"file", "url"};
};

enum class ResultType { success, error };
template <>
struct EnumTraits<ResultType> {
    static constexpr std::string_view typeName = "ResultType";
    static constexpr std::array<std::string_view, 2> names{"success", "error"};
};

// ---------------------------------------------------------------------------
// Client state and keys (never stored)

enum class CoreStatus { connecting, connected, disconnected };
template <>
struct EnumTraits<CoreStatus> {
    static constexpr std::string_view typeName = "CoreStatus";
    static constexpr std::array<std::string_view, 3> names{"connecting", "connected", "disconnected"};
};

enum class TunAuthorizationState { none, authorized, unauthorized };
template <>
struct EnumTraits<TunAuthorizationState> {
    static constexpr std::string_view typeName = "TunAuthorizationState";
    static constexpr std::array<std::string_view, 3> names{"none", "authorized", "unauthorized"};
};

enum class AuthorizeCode { none, success, error };
template <>
struct EnumTraits<AuthorizeCode> {
    static constexpr std::string_view typeName = "AuthorizeCode";
    static constexpr std::array<std::string_view, 3> names{"none", "success", "error"};
};

enum class FunctionTag {
    updateConfig,
    updateGroups,
    applyProfile,
    savePreferences,
    changeProxy,
    checkIp,
    handleWill,
    updateDelay,
    autoLaunch,
    renderPause,
    logs,
    requests,
    loadedProvider,
    suspend,
};
template <>
struct EnumTraits<FunctionTag> {
    static constexpr std::string_view typeName = "FunctionTag";
    static constexpr std::array<std::string_view, 14> names{
        "updateConfig", "updateGroups", "applyProfile",   "savePreferences", "changeProxy",
        "checkIp",      "handleWill",   "updateDelay",    "autoLaunch",      "renderPause",
        "logs",         "requests",     "loadedProvider", "suspend"};
};

enum class LoadingTag { profiles, backup_restore, proxies, batteryOptimization };
template <>
struct EnumTraits<LoadingTag> {
    static constexpr std::string_view typeName = "LoadingTag";
    static constexpr std::array<std::string_view, 4> names{"profiles", "backup_restore", "proxies",
                                                           "batteryOptimization"};
};

enum class QueryTag { proxies };
template <>
struct EnumTraits<QueryTag> {
    static constexpr std::string_view typeName = "QueryTag";
    static constexpr std::array<std::string_view, 1> names{"proxies"};
};

enum class RestoreOption { all, onlyProfiles };
template <>
struct EnumTraits<RestoreOption> {
    static constexpr std::string_view typeName = "RestoreOption";
    static constexpr std::array<std::string_view, 2> names{"all", "onlyProfiles"};
};

enum class PageLabel { dashboard, proxies, profiles, tools, logs, requests, resources, connections };
template <>
struct EnumTraits<PageLabel> {
    static constexpr std::string_view typeName = "PageLabel";
    static constexpr std::array<std::string_view, 8> names{
        "dashboard", "proxies", "profiles", "tools", "logs", "requests", "resources", "connections"};
};

enum class ViewMode { mobile, laptop, desktop };
template <>
struct EnumTraits<ViewMode> {
    static constexpr std::string_view typeName = "ViewMode";
    static constexpr std::array<std::string_view, 3> names{"mobile", "laptop", "desktop"};
};

enum class NavigationItemMode { mobile, desktop, more };
template <>
struct EnumTraits<NavigationItemMode> {
    static constexpr std::string_view typeName = "NavigationItemMode";
    static constexpr std::array<std::string_view, 3> names{"mobile", "desktop", "more"};
};

enum class SupportPlatform { Windows, MacOS, Linux, Android };
template <>
struct EnumTraits<SupportPlatform> {
    static constexpr std::string_view typeName = "SupportPlatform";
    static constexpr std::array<std::string_view, 4> names{"Windows", "MacOS", "Linux", "Android"};
};

// ---------------------------------------------------------------------------
// View components (never stored)

enum class ItemPosition { start, middle, end, startAndEnd };
template <>
struct EnumTraits<ItemPosition> {
    static constexpr std::string_view typeName = "ItemPosition";
    static constexpr std::array<std::string_view, 4> names{"start", "middle", "end", "startAndEnd"};
};

// `delete` is a C++ keyword, so its enumerator carries a trailing underscore;
// its name is still "delete".
enum class ChipType { action, delete_ };
template <>
struct EnumTraits<ChipType> {
    static constexpr std::string_view typeName = "ChipType";
    static constexpr std::array<std::string_view, 2> names{"action", "delete"};
};

enum class CommonCardType { plain, filled };
template <>
struct EnumTraits<CommonCardType> {
    static constexpr std::string_view typeName = "CommonCardType";
    static constexpr std::array<std::string_view, 2> names{"plain", "filled"};
};

enum class Language { yaml, javaScript, json };
template <>
struct EnumTraits<Language> {
    static constexpr std::string_view typeName = "Language";
    static constexpr std::array<std::string_view, 3> names{"yaml", "javaScript", "json"};
};

// ---------------------------------------------------------------------------
// Per-enumeration operations

// An operation that has no meaning for its input (as for an unknown group
// type); carries no message.
class UnimplementedError : public std::logic_error {
  public:
    UnimplementedError() : std::logic_error("") {}
};

// An argument outside what an operation accepts: the argument's name, the
// offending value and a message ("Invalid geo resource").
class InvalidArgumentError : public std::invalid_argument {
  public:
    InvalidArgumentError(std::string name, std::string value, std::string message)
        : std::invalid_argument("Invalid argument (" + name + "): " + message + ": \"" + value + "\""),
          name_(std::move(name)),
          value_(std::move(value)),
          message_(std::move(message)) {}
    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }
    const std::string& message() const { return message_; }

  private:
    std::string name_;
    std::string value_;
    std::string message_;
};

// GroupType
// Case-folded: "url-test"/"urltest", "select"/"selector", "fallback",
// "load-balance"/"loadbalance", "relay"; anything else throws UnimplementedError.
GroupType parseGroupType(std::string_view text);
constexpr std::string_view groupTypeValue(GroupType type) { return enumText(type); }
// The core picks the member of these groups by itself.
constexpr bool isComputedSelected(GroupType type) {
    return type == GroupType::URLTest || type == GroupType::Fallback;
}
// The value names of all group types in order ("Selector", ..., "Relay").
std::vector<std::string> groupTypeValueList();

// RuleAction
// The rule type's word in rule text ("DOMAIN-SUFFIX").
std::string_view ruleActionValue(RuleAction action);
std::optional<RuleAction> ruleActionFromValue(std::string_view value);
// Key of the localized description text ("ruleActionDomainSuffixDesc").
std::string_view ruleActionDescKey(RuleAction action);
// Whether the rule text may carry "src" and "no-resolve" after the target.
bool ruleActionHasParams(RuleAction action);
// The types offered for new rules: all but RULE_SET, SUB_RULE and MATCH.
std::vector<RuleAction> addedRuleActions();

// RuleTarget: the built-in targets offered beside the profile's groups.
std::vector<std::string> ruleTargetBaseTargets();

// GeoResource
// Exact, case-sensitive: "mmdb", "asn", "geo-ip"/"geoip", "geo-site"/"geosite";
// anything else throws InvalidArgumentError("value", text, "Invalid geo resource").
GeoResource geoResourceFromJson(std::string_view text);
// Key of the flag that marks the resource as being updated.
std::string geoResourceUpdatingKey(GeoResource resource);

// LogLevel: colour-scheme role of a log line's level, none for the default.
std::optional<std::string_view> logLevelColorRole(LogLevel level);

// KeyboardModifier
// Physical keys as USB HID usages: usage page in the upper 16 bits, usage id
// in the lower ones (keyboard page 0x07; Fn is the vendor "top case" page).
namespace physical_key {
inline constexpr std::uint32_t capsLock = 0x00070039;
inline constexpr std::uint32_t controlLeft = 0x000700E0;
inline constexpr std::uint32_t shiftLeft = 0x000700E1;
inline constexpr std::uint32_t altLeft = 0x000700E2;
inline constexpr std::uint32_t metaLeft = 0x000700E3;
inline constexpr std::uint32_t controlRight = 0x000700E4;
inline constexpr std::uint32_t shiftRight = 0x000700E5;
inline constexpr std::uint32_t altRight = 0x000700E6;
inline constexpr std::uint32_t metaRight = 0x000700E7;
inline constexpr std::uint32_t fn = 0x00FF0003;
}  // namespace physical_key
// The keys that count as the modifier; the first one is the one shown.
std::span<const std::uint32_t> keyboardModifierPhysicalKeys(KeyboardModifier modifier);

// SupportPlatform: the platform this build runs on.
SupportPlatform currentPlatform();

// DashboardWidget
// Name of the card component the widget's grid cell holds ("NetworkSpeed").
std::string_view dashboardWidgetCard(DashboardWidget widget);
// Columns the grid cell spans.
int dashboardWidgetColumns(DashboardWidget widget);
std::span<const SupportPlatform> dashboardWidgetPlatforms(DashboardWidget widget);
bool isDashboardWidgetOffered(DashboardWidget widget, SupportPlatform platform = currentPlatform());
// The card list of default application settings.
std::vector<DashboardWidget> defaultDashboardWidgets();

// ViewMode: layout class of a window width (a NaN width is `desktop`).
ViewMode viewModeForWidth(double width);

// ProfileType: `url` for a non-empty URL, else `file`.
constexpr ProfileType profileTypeForUrl(std::string_view url) {
    return url.empty() ? ProfileType::file : ProfileType::url;
}

// ItemPosition: the visual place of the item at `index` of `items` in a
// column whose `hidden` members are not drawn. `hidden` is any set-like type
// with count(). Throws std::out_of_range for an index past the items.
template <class Items, class Hidden>
ItemPosition calculateVisualPosition(std::size_t index, const Items& items, const Hidden& hidden) {
    if (index >= items.size()) {
        throw std::out_of_range("item index out of range");
    }
    if (hidden.count(items[index]) != 0) {
        return ItemPosition::middle;
    }
    // Counted over the items, so that a hidden entry that is not an item
    // does not shrink the column.
    std::size_t hiddenTotal = 0;
    std::size_t hiddenBefore = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (hidden.count(items[i]) != 0) {
            ++hiddenTotal;
            if (i < index) {
                ++hiddenBefore;
            }
        }
    }
    const std::size_t visible = items.size() - hiddenTotal;
    if (visible == 0) {
        return ItemPosition::middle;
    }
    if (visible == 1) {
        return ItemPosition::startAndEnd;
    }
    if (index - hiddenBefore == visible - 1) {
        return ItemPosition::end;
    }
    if (hiddenBefore == index) {
        return ItemPosition::start;
    }
    return ItemPosition::middle;
}

}  // namespace brisel
