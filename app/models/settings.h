#pragma once

// The persisted settings document `Config` and its parts. Stored as one JSON
// text; the document's own keys are camelCase, the core options inside it
// keep the core's hyphenated keys.

#include "app/enum/enum.h"
#include "app/models/core_options.h"
#include "app/models/dav_props.h"
#include "app/models/hot_key_action.h"
#include "app/models/record_helpers.h"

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

    static AppSettingProps fromJson(const Json& json);
    // The default settings for none, and whole whenever the read fails.
    static AppSettingProps safeFromJson(const Json* json);
    Json toJson() const;

    AppSettingProps copyWith(Given<std::optional<std::string>> locale = {},
                             Given<std::vector<DashboardWidget>> dashboardWidgets = {},
                             Given<bool> onlyStatisticsProxy = {}, Given<bool> autoLaunch = {},
                             Given<bool> silentLaunch = {}, Given<bool> autoRun = {},
                             Given<bool> openLogs = {}, Given<bool> closeConnections = {},
                             Given<std::string> testUrl = {}, Given<bool> isAnimateToPage = {},
                             Given<bool> autoCheckUpdate = {}, Given<bool> showLabel = {},
                             Given<bool> disclaimerAccepted = {}, Given<bool> crashlyticsTip = {},
                             Given<bool> crashlytics = {}, Given<bool> minimizeOnExit = {},
                             Given<bool> hidden = {}, Given<bool> developerMode = {},
                             Given<RestoreStrategy> restoreStrategy = {}, Given<bool> showTrayTitle = {},
                             Given<std::string> customUserAgent = {}) const;

    std::string toString() const;
    friend bool operator==(const AppSettingProps&, const AppSettingProps&) = default;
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
    static NetworkProps fromJson(const Json& json);
    Json toJson() const;

    NetworkProps copyWith(Given<bool> systemProxy = {}, Given<std::vector<std::string>> bypassDomain = {},
                          Given<RouteMode> routeMode = {}, Given<bool> autoSetSystemDns = {},
                          Given<bool> appendSystemDns = {}) const;

    std::string toString() const;
    friend bool operator==(const NetworkProps&, const NetworkProps&) = default;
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

    static AccessControlProps fromJson(const Json& json);
    Json toJson() const;

    AccessControlProps copyWith(Given<bool> enable = {}, Given<AccessControlMode> mode = {},
                                Given<std::vector<std::string>> acceptList = {},
                                Given<std::vector<std::string>> rejectList = {},
                                Given<AccessSortType> sort = {}, Given<bool> isFilterSystemApp = {},
                                Given<bool> isFilterNonInternetApp = {}) const;

    std::string toString() const;
    friend bool operator==(const AccessControlProps&, const AccessControlProps&) = default;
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
    static VpnProps fromJson(const Json& json);
    Json toJson() const;

    VpnProps copyWith(Given<bool> enable = {}, Given<bool> systemProxy = {}, Given<bool> ipv6 = {},
                      Given<bool> allowBypass = {}, Given<bool> dnsHijacking = {},
                      Given<AccessControlProps> accessControlProps = {}) const;

    std::string toString() const;
    friend bool operator==(const VpnProps&, const VpnProps&) = default;
};

class TextScale {
  public:
    bool enable = false;
    double scale = 1.0;

    static TextScale fromJson(const Json& json);
    Json toJson() const;

    TextScale copyWith(Given<bool> enable = {}, Given<double> scale = {}) const;

    std::string toString() const;
    friend bool operator==(const TextScale&, const TextScale&) = default;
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
    static ThemeProps fromJson(const Json& json);
    // The default theme for none, and whole whenever the read fails.
    static ThemeProps safeFromJson(const Json* json);
    Json toJson() const;

    ThemeProps copyWith(Given<std::optional<std::int64_t>> primaryColor = {},
                        Given<std::vector<std::int64_t>> primaryColors = {}, Given<ThemeMode> themeMode = {},
                        Given<SchemeVariant> schemeVariant = {}, Given<bool> pureBlack = {},
                        Given<TextScale> textScale = {}) const;
    // A copy whose text scale is replaced by `edit(current text scale)`.
    template <class Edit>
    ThemeProps withTextScale(Edit&& edit) const {
        ThemeProps copy = *this;
        copy.textScale = edit(textScale);
        return copy;
    }

    std::string toString() const;
    friend bool operator==(const ThemeProps&, const ThemeProps&) = default;
};

class ProxiesStyleProps {
  public:
    ProxiesType type = ProxiesType::tab;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
    ProxyCardType cardType = ProxyCardType::expand;

    // Null gives the default record.
    static ProxiesStyleProps fromJson(const Json& json);
    Json toJson() const;

    ProxiesStyleProps copyWith(Given<ProxiesType> type = {}, Given<ProxiesSortType> sortType = {},
                               Given<ProxiesLayout> layout = {}, Given<ProxiesIconStyle> iconStyle = {},
                               Given<ProxyCardType> cardType = {}) const;

    std::string toString() const;
    friend bool operator==(const ProxiesStyleProps&, const ProxiesStyleProps&) = default;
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
    static WindowProps fromJson(const Json& json);
    Json toJson() const;

    // The size to apply: the saved one, or 420 by 780 when either side is 0
    // or less.
    WindowSize size() const;

    WindowProps copyWith(Given<double> width = {}, Given<double> height = {},
                         Given<std::optional<double>> top = {}, Given<std::optional<double>> left = {}) const;

    std::string toString() const;
    friend bool operator==(const WindowProps&, const WindowProps&) = default;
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
    // EnumTextError), which start-up reports as damaged local data.
    static Config fromJson(const Json& json);
    // The default document for none, else fromJson.
    static Config realFromJson(const Json* json);
    Json toJson() const;

    Config copyWith(Given<std::optional<std::int64_t>> currentProfileId = {}, Given<bool> overrideDns = {},
                    Given<std::vector<HotKeyAction>> hotKeyActions = {},
                    Given<AppSettingProps> appSettingProps = {}, Given<std::optional<DAVProps>> davProps = {},
                    Given<NetworkProps> networkProps = {}, Given<VpnProps> vpnProps = {},
                    Given<ThemeProps> themeProps = {}, Given<ProxiesStyleProps> proxiesStyleProps = {},
                    Given<WindowProps> windowProps = {}, Given<PatchTandrelConfig> patchTandrelConfig = {},
                    Given<std::vector<std::string>> excludeSSIDs = {}) const;

    std::string toString() const;
    friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace brisel

template <>
struct std::hash<brisel::AppSettingProps> {
    std::size_t operator()(const brisel::AppSettingProps& v) const {
        return brisel::hashFields(v.locale, v.dashboardWidgets, v.onlyStatisticsProxy, v.autoLaunch,
                                  v.silentLaunch, v.autoRun, v.openLogs, v.closeConnections, v.testUrl,
                                  v.isAnimateToPage, v.autoCheckUpdate, v.showLabel, v.disclaimerAccepted,
                                  v.crashlyticsTip, v.crashlytics, v.minimizeOnExit, v.hidden,
                                  v.developerMode, v.restoreStrategy, v.showTrayTitle, v.customUserAgent);
    }
};

template <>
struct std::hash<brisel::NetworkProps> {
    std::size_t operator()(const brisel::NetworkProps& v) const {
        return brisel::hashFields(v.systemProxy, v.bypassDomain, v.routeMode, v.autoSetSystemDns,
                                  v.appendSystemDns);
    }
};

template <>
struct std::hash<brisel::AccessControlProps> {
    std::size_t operator()(const brisel::AccessControlProps& v) const {
        return brisel::hashFields(v.enable, v.mode, v.acceptList, v.rejectList, v.sort, v.isFilterSystemApp,
                                  v.isFilterNonInternetApp);
    }
};

template <>
struct std::hash<brisel::VpnProps> {
    std::size_t operator()(const brisel::VpnProps& v) const {
        return brisel::hashFields(v.enable, v.systemProxy, v.ipv6, v.allowBypass, v.dnsHijacking,
                                  v.accessControlProps);
    }
};

template <>
struct std::hash<brisel::TextScale> {
    std::size_t operator()(const brisel::TextScale& v) const { return brisel::hashFields(v.enable, v.scale); }
};

template <>
struct std::hash<brisel::ThemeProps> {
    std::size_t operator()(const brisel::ThemeProps& v) const {
        return brisel::hashFields(v.primaryColor, v.primaryColors, v.themeMode, v.schemeVariant, v.pureBlack,
                                  v.textScale);
    }
};

template <>
struct std::hash<brisel::ProxiesStyleProps> {
    std::size_t operator()(const brisel::ProxiesStyleProps& v) const {
        return brisel::hashFields(v.type, v.sortType, v.layout, v.iconStyle, v.cardType);
    }
};

template <>
struct std::hash<brisel::WindowProps> {
    std::size_t operator()(const brisel::WindowProps& v) const {
        return brisel::hashFields(v.width, v.height, v.top, v.left);
    }
};

template <>
struct std::hash<brisel::Config> {
    std::size_t operator()(const brisel::Config& v) const {
        return brisel::hashFields(v.currentProfileId, v.overrideDns, v.hotKeyActions, v.appSettingProps,
                                  v.davProps, v.networkProps, v.vpnProps, v.themeProps, v.proxiesStyleProps,
                                  v.windowProps, v.patchTandrelConfig, v.excludeSSIDs);
    }
};
