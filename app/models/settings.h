#pragma once

// The persisted settings document `Config` and its parts. Stored as one JSON
// text; the document's own keys are camelCase, the core options inside it
// keep the core's hyphenated keys.

#include "app/enum/enum.h"
#include "app/models/core_options.h"
#include "app/models/dav_props.h"
#include "app/models/hot_key_action.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// The default delay-test address: answers with an empty 204 reply.
inline constexpr const char* kDefaultTestUrl = "https://www.gstatic.com/generate_204";

// Reads the dashboard card list: none gives the default cards; any element
// that is not a card's name gives the default cards; otherwise the stored
// list, in order, duplicates kept.
std::vector<DashboardWidget> dashboardWidgetsSafeFormJson(const Json* json);
inline constexpr auto dashboardWidgetsCodec =
    custom([](const Json& value, const char*) { return dashboardWidgetsSafeFormJson(&value); },
           JsonCodec<std::vector<DashboardWidget>>::write);

class AppSettingProps {
  public:
    std::optional<std::string> locale;
    std::vector<DashboardWidget> dashboardWidgets = defaultDashboardWidgets();
    bool onlyStatisticsProxy = false;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool openLogs = false;
    bool closeConnections = true;
    std::string testUrl = kDefaultTestUrl;
    bool isAnimateToPage = true;
    bool autoCheckUpdate = false;
    bool showLabel = false;
    bool disclaimerAccepted = true;
    bool crashlyticsTip = false;
    bool crashlytics = false;
    bool minimizeOnExit = true;
    bool hidden = false;
    bool developerMode = false;
    RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
    bool showTrayTitle = true;
    std::string customUserAgent;

    // The dashboard cards read through dashboardWidgetsSafeFormJson.
    BRISEL_JSON_RECORD(AppSettingProps, (locale),
                       (dashboardWidgets, "dashboardWidgets", dashboardWidgetsCodec), (onlyStatisticsProxy),
                       (autoLaunch), (silentLaunch), (autoRun), (openLogs), (closeConnections), (testUrl),
                       (isAnimateToPage), (autoCheckUpdate), (showLabel), (disclaimerAccepted),
                       (crashlyticsTip), (crashlytics), (minimizeOnExit), (hidden), (developerMode),
                       (restoreStrategy), (showTrayTitle), (customUserAgent))

    // The default settings for none, and whole whenever the read fails.
    static AppSettingProps safeFromJson(const Json* json);
};

// The default system-proxy bypass list (17 entries).
std::vector<std::string> defaultBypassDomain();

class NetworkProps {
  public:
    bool systemProxy = true;
    std::vector<std::string> bypassDomain = defaultBypassDomain();
    RouteMode routeMode = RouteMode::config;
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;

    // Null gives the default record.
    BRISEL_NULLABLE_JSON_RECORD(NetworkProps, (systemProxy), (bypassDomain), (routeMode), (autoSetSystemDns),
                                (appendSystemDns))
};

class AccessControlProps {
  public:
    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    std::vector<std::string> acceptList;
    std::vector<std::string> rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;

    BRISEL_JSON_RECORD(AccessControlProps, (enable), (mode), (acceptList), (rejectList), (sort),
                       (isFilterSystemApp), (isFilterNonInternetApp))
};

class VpnProps {
  public:
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;

    // Null gives the default record.
    BRISEL_NULLABLE_JSON_RECORD(VpnProps, (enable), (systemProxy), (ipv6), (allowBypass), (dnsHijacking),
                                (accessControlProps))
};

class TextScale {
  public:
    bool enable = false;
    double scale = 1.0;

    BRISEL_JSON_RECORD(TextScale, (enable), (scale))
};

// Colours are 32-bit ARGB values held as non-negative integers.
class ThemeProps {
  public:
    static constexpr std::int64_t kDefaultPrimaryColor = 0xFFFFB700;

    std::optional<std::int64_t> primaryColor = kDefaultPrimaryColor;
    std::vector<std::int64_t> primaryColors{0xFF795548, 0xFF03A9F4, 0xFFFFFF00, 0xFFBBC9CC,
                                            0xFFABD397, 0xFFFFB700, 0xFF665390};
    ThemeMode themeMode = ThemeMode::light;
    SchemeVariant schemeVariant = SchemeVariant::content;
    bool pureBlack = false;
    TextScale textScale;

    // A stored theme without "primaryColor" has none (unlike the default).
    BRISEL_JSON_RECORD(ThemeProps, (primaryColor, "primaryColor", noneWhenMissing), (primaryColors),
                       (themeMode), (schemeVariant), (pureBlack), (textScale))

    // The default theme for none, and whole whenever the read fails.
    static ThemeProps safeFromJson(const Json* json);

    // A copy whose text scale is replaced by `edit(current text scale)`.
    template <class Edit>
    ThemeProps withTextScale(Edit&& edit) const {
        ThemeProps copy = *this;
        copy.textScale = edit(textScale);
        return copy;
    }
};

class ProxiesStyleProps {
  public:
    ProxiesType type = ProxiesType::tab;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
    ProxyCardType cardType = ProxyCardType::expand;

    // Null gives the default record.
    BRISEL_NULLABLE_JSON_RECORD(ProxiesStyleProps, (type), (sortType), (layout), (iconStyle), (cardType))
};

struct WindowSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

class WindowProps {
  public:
    double width = 0.0;
    double height = 0.0;
    std::optional<double> top;
    std::optional<double> left;

    // Null gives the default record.
    BRISEL_NULLABLE_JSON_RECORD(WindowProps, (width), (height), (top), (left))

    // The size to apply: the saved one, or 420 by 780 when either side is 0
    // or less.
    WindowSize size() const;
};

class Config {
  public:
    std::optional<std::int64_t> currentProfileId;
    bool overrideDns = false;
    std::vector<HotKeyAction> hotKeyActions;
    AppSettingProps appSettingProps;
    std::optional<DAVProps> davProps;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps;
    ProxiesStyleProps proxiesStyleProps;
    WindowProps windowProps;
    PatchTandrelConfig patchTandrelConfig;
    std::vector<std::string> excludeSSIDs;

    // Every key optional. The application settings, the theme, the dashboard
    // cards and the TUN and DNS blocks fall back to their defaults when they
    // fail to read; any other failure throws RecordReadError (or
    // EnumTextError), which start-up reports as damaged local data. The
    // WebDAV password is read and written as it is held: sealing it is the
    // business of whoever stores the document (settings_secrets.h).
    BRISEL_JSON_RECORD(Config, (currentProfileId), (overrideDns), (hotKeyActions),
                       (appSettingProps, "appSettingProps", tolerant), (davProps), (networkProps), (vpnProps),
                       (themeProps, "themeProps", tolerant), (proxiesStyleProps), (windowProps),
                       (patchTandrelConfig), (excludeSSIDs))

    // The default document for none, else fromJson.
    static Config realFromJson(const Json* json);
};

}  // namespace brisel
