#pragma once

// The computations behind the derived state cells: plain functions of the
// values the cells watch, so each cell is its sources plus one call here,
// and every rule is checked on plain values.

#include "app/color/color_scheme.h"
#include "app/models/core_data.h"
#include "app/models/profile.h"
#include "app/models/profile_config.h"
#include "app/models/selected_proxy_state.h"
#include "app/models/settings.h"
#include "app/models/update_params.h"
#include "app/models/view_state.h"
#include "app/tasks/proxy_groups.h"

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

using DelayResults = OrderedMap<std::string, OrderedMap<std::string, std::optional<std::int64_t>>>;

// ---- setup and overwrite state

// The settings a running core takes live, from the core options and the
// route mode (the TUN block in the form the core receives).
UpdateParams updateParamsOf(const PatchTandrelConfig& options, RouteMode routeMode);

// The system proxy's inputs: running and not suspended, the network
// settings' switch and bypass list, the mixed port.
ProxyState proxyStateOf(bool running, bool suspended, const NetworkProps& network, std::int64_t mixedPort);

// Suspended on the current Wi-Fi network: its name is one of the excluded
// names (exact text); never without a current name.
bool suspendedOn(const std::vector<std::string>& excludedNetworks,
                 const std::optional<std::string>& currentSsid);

// The lists the custom overwrite editor offers: the configuration's proxies,
// provider and sub-rule names, the custom groups, and the rule targets
// "DIRECT", "REJECT", each proxy, then each custom group (first place kept).
CustomOverwriteDate customOverwriteDateOf(const std::optional<TandrelConfig>& config,
                                          const std::vector<ProxyGroup>& customGroups);

// The validity tests of the custom overwrite editor.
bool targetIsValid(const CustomOverwriteDate& date, const std::optional<std::string>& target);
bool proxyProviderIsValid(const CustomOverwriteDate& date, const std::optional<std::string>& name);
bool useIsValid(const CustomOverwriteDate& date, const std::vector<std::string>& providers);
bool proxiesIsValid(const CustomOverwriteDate& date, const std::vector<std::string>& names);
bool groupIsValid(const CustomOverwriteDate& date, const ProxyGroup& group);

// A profile's last update as whole milliseconds since the epoch, rounded
// towards the past.
std::optional<std::int64_t> lastUpdateMilliseconds(const Profile& profile);

// ---- proxies view state

// The core's groups without their current selections (`now` empty on every
// group and member): what the views list, so a selection alone changes
// nothing.
std::vector<Group> withoutSelections(std::vector<Group> groups);
// The groups shown for the outbound mode: rule hides hidden groups and
// "GLOBAL", global shows every group, direct none.
GroupsState currentGroupsStateOf(Mode mode, const std::vector<Group>& groups);
// The proxies whose lower-cased names hold the lower-cased text; groups left
// without proxies go. An empty text keeps the state as it is.
GroupsState filterGroupsStateOf(const GroupsState& state, const std::string& text);
// The name selected in a group: none without the group.
std::optional<std::string> selectedProxyNameOf(const std::optional<Group>& group,
                                               const std::optional<std::string>& choice);
// The given test URL trimmed when not blank, else the setting's trimmed,
// else "".
std::string realTestUrlOf(const std::optional<std::string>& given, const std::string& setting);
// The delay shown for a proxy: looked up under the test URL of the last
// group its selections pass (else the fallback) and the final proxy's name.
std::optional<std::int64_t> delayOf(const DelayResults& delays, const SelectedProxyState& finalState,
                                    const std::string& fallbackUrl);
// The text under a proxy's name: a group type's proxy that names a group
// shows "<type>(<final proxy or *>)", any other its type.
std::string proxyDescOf(const Proxy& proxy, const std::vector<Group>& groups, const SelectedMap& selectedMap);

// ---- tray and appearance

struct TrayInputs {
    bool running = false;
    bool systemProxy = false;
    Mode mode = Mode::rule;
    std::int64_t port = 0;
    bool tunEnable = false;
    bool autoLaunch = false;
    std::optional<std::string> locale;
    bool showTrayTitle = false;
    Brightness brightness = Brightness::light;
    std::vector<Group> groups;
    SelectedMap selectedMap;
};
TrayState trayStateOf(const TrayInputs& inputs);

// The seed of a generated colour scheme: the given colour, else the theme's
// colour unless ignored, else the platform palette's primary, else the
// accent colour.
QColor schemeSeedOf(const std::optional<QColor>& given, bool ignoreConfig,
                    const std::optional<std::int64_t>& themeColor,
                    const std::optional<QColor>& palettePrimary, const QColor& accent);
// The scheme generated from that seed for the brightness and the theme's
// variant.
color::ColorScheme colorSchemeOf(const QColor& seed, Brightness brightness, SchemeVariant variant);

}  // namespace brisel
