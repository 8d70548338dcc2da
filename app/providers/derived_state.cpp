/*
 * Pure functions that turn settings, groups, profiles and delay results into the values other code
 * shows or sends on. Everything they need comes in as arguments and the result is a new value, so
 * equal input gives equal output and call order matters only where one result feeds another.
 * customOverwriteDateOf gathers the known names into sets, which the validity checks then search.
 * delayOf first settles the test URL through realTestUrlOf, then looks up the delay under it.
 * schemeSeedOf picks a colour that can serve as the seed for colorSchemeOf.
 */
#include "app/providers/derived_state.h"

#include <QString>

#include <algorithm>
#include <array>

namespace brisel {

namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

std::string lowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

bool isAscii(const std::string& text) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative and
    // pass them as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True for an empty list of names, which the checks below rely on.
bool containsAll(const OrderedSet<std::string>& set, const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& name) { return set.contains(name); });
}

}  // namespace

UpdateParams updateParamsOf(const PatchTandrelConfig& options, RouteMode routeMode) {
    UpdateParams params;
    // Depends on the route mode as well as the stored options, unlike the plain copies below.
    params.tun = options.tun.getRealTun(routeMode);
    params.mixedPort = options.mixedPort;
    params.allowLan = options.allowLan;
    params.findProcessMode = options.findProcessMode;
    params.mode = options.mode;
    params.logLevel = options.logLevel;
    params.ipv6 = options.ipv6;
    params.tcpConcurrent = options.tcpConcurrent;
    params.externalController = options.externalController;
    params.unifiedDelay = options.unifiedDelay;
    params.geoAutoUpdate = options.geoAutoUpdate;
    params.geoUpdateInterval = options.geoUpdateInterval;
    // With the controller in any other state, the secret keeps the default of UpdateParams.
    if (options.externalController == ExternalControllerStatus::open) params.secret = options.secret;
    return params;
}

ProxyState proxyStateOf(bool running, bool suspended, const NetworkProps& network, std::int64_t mixedPort) {
    ProxyState state;
    // A suspended run counts as not started, while the proxy settings below are passed on either
    // way.
    state.isStart = running && !suspended;
    state.systemProxy = network.systemProxy;
    state.bassDomain = network.bypassDomain;
    state.port = mixedPort;
    return state;
}

// False while the current network is unknown. Names must match exactly, including case.
bool suspendedOn(const std::vector<std::string>& excludedNetworks,
                 const std::optional<std::string>& currentSsid) {
    return currentSsid && std::find(excludedNetworks.begin(), excludedNetworks.end(), *currentSsid) !=
                              excludedNetworks.end();
}

// Rule targets are the two built-in names, the config's proxies and the custom groups. Without a
// config, the sub-rule and provider sets stay empty, so useIsValid then accepts only an empty
// list.
CustomOverwriteDate customOverwriteDateOf(const std::optional<TandrelConfig>& config,
                                          const std::vector<ProxyGroup>& customGroups) {
    CustomOverwriteDate date;
    date.proxyGroups = customGroups;
    date.ruleTargets.insert("DIRECT");
    date.ruleTargets.insert("REJECT");
    if (config) {
        date.proxies = config->proxies;
        for (const auto& name : config->subRules) date.subRules.insert(name);
        for (const auto& name : config->proxyProviders) date.proxyProviders.insert(name);
        for (const auto& proxy : config->proxies) date.ruleTargets.insert(proxy.name);
    }
    for (const auto& group : customGroups) date.ruleTargets.insert(group.name);
    return date;
}

bool targetIsValid(const CustomOverwriteDate& date, const std::optional<std::string>& target) {
    return target && date.ruleTargets.contains(*target);
}

bool proxyProviderIsValid(const CustomOverwriteDate& date, const std::optional<std::string>& name) {
    return name && date.proxyProviders.contains(*name);
}

bool useIsValid(const CustomOverwriteDate& date, const std::vector<std::string>& providers) {
    return containsAll(date.proxyProviders, providers);
}

bool proxiesIsValid(const CustomOverwriteDate& date, const std::vector<std::string>& names) {
    return containsAll(date.ruleTargets, names);
}

// A group that lacks either list passes that check, since a missing list is treated as empty.
bool groupIsValid(const CustomOverwriteDate& date, const ProxyGroup& group) {
    if (!proxiesIsValid(date, group.proxies.value_or(std::vector<std::string>{}))) return false;
    return useIsValid(date, group.use.value_or(std::vector<std::string>{}));
}

// Rounds down to whole milliseconds: 1500 microseconds give 1, and -1500 give -((1500 + 999) /
// 1000) = -2, where plain division would give -1.
std::optional<std::int64_t> lastUpdateMilliseconds(const Profile& profile) {
    if (!profile.lastUpdateDate) return std::nullopt;
    const std::int64_t micros = profile.lastUpdateDate->microsecondsSinceEpoch();
    // Towards the past, also before the epoch.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

// Works on its own copy of the list, and clears the selection of the groups and of their members
// alike.
std::vector<Group> withoutSelections(std::vector<Group> groups) {
    for (auto& group : groups) {
        group.now = std::string();
        for (auto& member : group.all) member.now = std::string();
    }
    return groups;
}

// Direct mode yields no groups and global mode yields the whole list, hidden ones included. Rule
// mode keeps the order but drops hidden groups and GLOBAL; an unset hidden flag counts as visible.
GroupsState currentGroupsStateOf(Mode mode, const std::vector<Group>& groups) {
    GroupsState state;
    switch (mode) {
        case Mode::direct:
            break;
        case Mode::global:
            state.value = groups;
            break;
        case Mode::rule:
            std::copy_if(
                groups.begin(), groups.end(), std::back_inserter(state.value),
                [](const Group& group) { return !group.hidden.value_or(false) && group.name != "GLOBAL"; });
            break;
    }
    return state;
}

// The text is matched against member names, not group names, and a group left without members is
// dropped. Empty text returns the state untouched, so groups without members survive there.
GroupsState filterGroupsStateOf(const GroupsState& state, const std::string& text) {
    if (text.empty()) return state;
    const std::string query = lowered(text);
    // Names are nearly always ASCII: those are lowered in place in one
    // reused buffer, the rest through Unicode case mapping.
    std::string name;
    const auto matches = [&](const std::string& text) {
        // Unicode case mapping can change the byte length, so these names can't be lowered byte by
        // byte.
        if (!isAscii(text)) return lowered(text).find(query) != std::string::npos;
        name.assign(text);
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return name.find(query) != std::string::npos;
    };
    GroupsState filtered;
    std::vector<Proxy> kept;
    for (const auto& group : state.value) {
        // Also makes the vector usable again after the move below, which leaves its contents
        // unspecified.
        kept.clear();
        for (const auto& proxy : group.all) {
            if (matches(proxy.name)) kept.push_back(proxy);
        }
        if (kept.empty()) continue;
        // Filled field by field to avoid copying the full member list only to replace it. A field
        // added to Group must be added here too, or filtered groups lose it.
        Group copy;
        copy.type = group.type;
        copy.all = std::move(kept);
        copy.now = group.now;
        copy.hidden = group.hidden;
        copy.testUrl = group.testUrl;
        copy.icon = group.icon;
        copy.name = group.name;
        filtered.value.push_back(std::move(copy));
    }
    return filtered;
}

// Nothing only when there is no group; a missing choice is passed on as an empty name.
std::optional<std::string> selectedProxyNameOf(const std::optional<Group>& group,
                                               const std::optional<std::string>& choice) {
    if (!group) return std::nullopt;
    return group->getCurrentSelectedName(choice.value_or(std::string()));
}

// A given URL that is blank after trimming falls back to the setting, also trimmed.
std::string realTestUrlOf(const std::optional<std::string>& given, const std::string& setting) {
    if (given) {
        std::string url = trimmed(*given);
        if (!url.empty()) return url;
    }
    return trimmed(setting);
}

// Nothing when the URL has no results, the proxy has none under that URL, or the stored entry is
// itself empty.
std::optional<std::int64_t> delayOf(const DelayResults& delays, const SelectedProxyState& finalState,
                                    const std::string& fallbackUrl) {
    const std::string url = realTestUrlOf(finalState.testUrl, fallbackUrl);
    const auto* forUrl = delays.find(url);
    if (!forUrl) return std::nullopt;
    const auto* value = forUrl->find(finalState.proxyName);
    return value ? *value : std::nullopt;
}

std::string proxyDescOf(const Proxy& proxy, const std::vector<Group>& groups,
                        const SelectedMap& selectedMap) {
    static const std::vector<std::string> kGroupTypes = groupTypeValueList();
    const bool groupType = std::find(kGroupTypes.begin(), kGroupTypes.end(), proxy.type) != kGroupTypes.end();
    // Both conditions are needed: a group type whose name isn't in the list shows just its type.
    if (!groupType || !getGroup(groups, proxy.name)) return proxy.type;
    const SelectedProxyState state = computeRealSelectedProxyState(proxy.name, groups, selectedMap);
    // Type T resolved to proxy A reads "T(A)", or "T(*)" when no name was resolved.
    return proxy.type + "(" + (state.proxyName.empty() ? std::string("*") : state.proxyName) + ")";
}

TrayState trayStateOf(const TrayInputs& inputs) {
    TrayState state;
    state.mode = inputs.mode;
    state.port = inputs.port;
    state.autoLaunch = inputs.autoLaunch;
    state.systemProxy = inputs.systemProxy;
    state.tunEnable = inputs.tunEnable;
    // Takes running as it is, whereas proxyStateOf also accounts for suspension.
    state.isStart = inputs.running;
    state.locale = inputs.locale;
    state.brightness = inputs.brightness;
    state.groups = inputs.groups;
    state.selectedMap = inputs.selectedMap;
    state.showTrayTitle = inputs.showTrayTitle;
    return state;
}

// First match wins: the given colour, the configured theme colour unless ignored, the palette's
// primary, then the accent.
QColor schemeSeedOf(const std::optional<QColor>& given, bool ignoreConfig,
                    const std::optional<std::int64_t>& themeColor,
                    const std::optional<QColor>& palettePrimary, const QColor& accent) {
    if (given) return *given;
    if (!ignoreConfig && themeColor) {
        // Keeps the low 32 bits as alpha, red, green and blue, so 4279312947 and -15654349 both
        // give 0xFF112233. fromRgba preserves the alpha, which the plain QColor constructor would
        // ignore.
        return QColor::fromRgba(static_cast<QRgb>(static_cast<std::uint32_t>(*themeColor)));
    }
    if (palettePrimary) return *palettePrimary;
    return accent;
}

color::ColorScheme colorSchemeOf(const QColor& seed, Brightness brightness, SchemeVariant variant) {
    // rgba() carries the seed's alpha along; rgb() would make it opaque.
    return color::generateColorScheme(static_cast<color::Argb>(seed.rgba()), brightness, variant);
}

}  // namespace brisel
