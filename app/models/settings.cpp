#include "app/models/settings.h"

#include "app/models/settings_json.h"

namespace brisel {

using settings_json::field;
using settings_json::readArray;
using settings_json::readEnum;
using settings_json::readObject;
using settings_json::readReal;
using settings_json::textList;

namespace {

std::optional<double> optReal(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return readReal(*value, key);
}

std::vector<std::int64_t> readIntegerList(const Json& value, const char* key) {
    readArray(value, key);
    std::vector<std::int64_t> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        out.push_back(readInteger(item, key));
    }
    return out;
}

template <BriselEnum E>
Json enumList(const std::vector<E>& values) {
    Json out = Json::array();
    for (E value : values) {
        out.push_back(value);
    }
    return out;
}

}  // namespace

// ---- dashboard cards ---------------------------------------------------------

std::vector<DashboardWidget> dashboardWidgetsSafeFormJson(const Json* json) {
    if (json == nullptr || json->is_null()) {
        return defaultDashboardWidgets();
    }
    readArray(*json, "dashboardWidgets");
    std::vector<DashboardWidget> out;
    out.reserve(json->size());
    for (const auto& item : *json) {
        const auto widget = item.is_string()
                                ? enumFromName<DashboardWidget>(item.get_ref<const std::string&>())
                                : std::nullopt;
        if (!widget) {
            return defaultDashboardWidgets();
        }
        out.push_back(*widget);
    }
    return out;
}

// ---- AppSettingProps ---------------------------------------------------------

AppSettingProps AppSettingProps::fromJson(const Json& json) {
    requireObject(json, "appSettingProps");
    const AppSettingProps d;
    AppSettingProps a;
    a.locale = optText(json, "locale");
    a.dashboardWidgets = dashboardWidgetsSafeFormJson(jsonField(json, "dashboardWidgets"));
    a.onlyStatisticsProxy = field(json, "onlyStatisticsProxy", d.onlyStatisticsProxy, readBool);
    a.autoLaunch = field(json, "autoLaunch", d.autoLaunch, readBool);
    a.silentLaunch = field(json, "silentLaunch", d.silentLaunch, readBool);
    a.autoRun = field(json, "autoRun", d.autoRun, readBool);
    a.openLogs = field(json, "openLogs", d.openLogs, readBool);
    a.closeConnections = field(json, "closeConnections", d.closeConnections, readBool);
    a.testUrl = field(json, "testUrl", d.testUrl, readText);
    a.isAnimateToPage = field(json, "isAnimateToPage", d.isAnimateToPage, readBool);
    a.autoCheckUpdate = field(json, "autoCheckUpdate", d.autoCheckUpdate, readBool);
    a.showLabel = field(json, "showLabel", d.showLabel, readBool);
    a.disclaimerAccepted = field(json, "disclaimerAccepted", d.disclaimerAccepted, readBool);
    a.crashlyticsTip = field(json, "crashlyticsTip", d.crashlyticsTip, readBool);
    a.crashlytics = field(json, "crashlytics", d.crashlytics, readBool);
    a.minimizeOnExit = field(json, "minimizeOnExit", d.minimizeOnExit, readBool);
    a.hidden = field(json, "hidden", d.hidden, readBool);
    a.developerMode = field(json, "developerMode", d.developerMode, readBool);
    a.restoreStrategy = field(json, "restoreStrategy", d.restoreStrategy, readEnum<RestoreStrategy>);
    a.showTrayTitle = field(json, "showTrayTitle", d.showTrayTitle, readBool);
    a.customUserAgent = field(json, "customUserAgent", d.customUserAgent, readText);
    return a;
}

AppSettingProps AppSettingProps::safeFromJson(const Json* json) {
    return readOrDefault<AppSettingProps>(json);
}

Json AppSettingProps::toJson() const {
    Json j = Json::object();
    j["locale"] = optionalJson(locale);
    j["dashboardWidgets"] = enumList(dashboardWidgets);
    j["onlyStatisticsProxy"] = onlyStatisticsProxy;
    j["autoLaunch"] = autoLaunch;
    j["silentLaunch"] = silentLaunch;
    j["autoRun"] = autoRun;
    j["openLogs"] = openLogs;
    j["closeConnections"] = closeConnections;
    j["testUrl"] = testUrl;
    j["isAnimateToPage"] = isAnimateToPage;
    j["autoCheckUpdate"] = autoCheckUpdate;
    j["showLabel"] = showLabel;
    j["disclaimerAccepted"] = disclaimerAccepted;
    j["crashlyticsTip"] = crashlyticsTip;
    j["crashlytics"] = crashlytics;
    j["minimizeOnExit"] = minimizeOnExit;
    j["hidden"] = hidden;
    j["developerMode"] = developerMode;
    j["restoreStrategy"] = restoreStrategy;
    j["showTrayTitle"] = showTrayTitle;
    j["customUserAgent"] = customUserAgent;
    return j;
}

AppSettingProps AppSettingProps::copyWith(
    Given<std::optional<std::string>> locale_, Given<std::vector<DashboardWidget>> dashboardWidgets_,
    Given<bool> onlyStatisticsProxy_, Given<bool> autoLaunch_, Given<bool> silentLaunch_,
    Given<bool> autoRun_, Given<bool> openLogs_, Given<bool> closeConnections_, Given<std::string> testUrl_,
    Given<bool> isAnimateToPage_, Given<bool> autoCheckUpdate_, Given<bool> showLabel_,
    Given<bool> disclaimerAccepted_, Given<bool> crashlyticsTip_, Given<bool> crashlytics_,
    Given<bool> minimizeOnExit_, Given<bool> hidden_, Given<bool> developerMode_,
    Given<RestoreStrategy> restoreStrategy_, Given<bool> showTrayTitle_,
    Given<std::string> customUserAgent_) const {
    AppSettingProps a;
    a.locale = pick(locale_, locale);
    a.dashboardWidgets = pick(dashboardWidgets_, dashboardWidgets);
    a.onlyStatisticsProxy = pick(onlyStatisticsProxy_, onlyStatisticsProxy);
    a.autoLaunch = pick(autoLaunch_, autoLaunch);
    a.silentLaunch = pick(silentLaunch_, silentLaunch);
    a.autoRun = pick(autoRun_, autoRun);
    a.openLogs = pick(openLogs_, openLogs);
    a.closeConnections = pick(closeConnections_, closeConnections);
    a.testUrl = pick(testUrl_, testUrl);
    a.isAnimateToPage = pick(isAnimateToPage_, isAnimateToPage);
    a.autoCheckUpdate = pick(autoCheckUpdate_, autoCheckUpdate);
    a.showLabel = pick(showLabel_, showLabel);
    a.disclaimerAccepted = pick(disclaimerAccepted_, disclaimerAccepted);
    a.crashlyticsTip = pick(crashlyticsTip_, crashlyticsTip);
    a.crashlytics = pick(crashlytics_, crashlytics);
    a.minimizeOnExit = pick(minimizeOnExit_, minimizeOnExit);
    a.hidden = pick(hidden_, hidden);
    a.developerMode = pick(developerMode_, developerMode);
    a.restoreStrategy = pick(restoreStrategy_, restoreStrategy);
    a.showTrayTitle = pick(showTrayTitle_, showTrayTitle);
    a.customUserAgent = pick(customUserAgent_, customUserAgent);
    return a;
}

std::string AppSettingProps::toString() const {
    return TextForm("AppSettingProps")
        .field("locale", locale)
        .field("dashboardWidgets", dashboardWidgets)
        .field("onlyStatisticsProxy", onlyStatisticsProxy)
        .field("autoLaunch", autoLaunch)
        .field("silentLaunch", silentLaunch)
        .field("autoRun", autoRun)
        .field("openLogs", openLogs)
        .field("closeConnections", closeConnections)
        .field("testUrl", testUrl)
        .field("isAnimateToPage", isAnimateToPage)
        .field("autoCheckUpdate", autoCheckUpdate)
        .field("showLabel", showLabel)
        .field("disclaimerAccepted", disclaimerAccepted)
        .field("crashlyticsTip", crashlyticsTip)
        .field("crashlytics", crashlytics)
        .field("minimizeOnExit", minimizeOnExit)
        .field("hidden", hidden)
        .field("developerMode", developerMode)
        .field("restoreStrategy", restoreStrategy)
        .field("showTrayTitle", showTrayTitle)
        .field("customUserAgent", customUserAgent)
        .str();
}

// ---- NetworkProps ------------------------------------------------------------

std::vector<std::string> defaultBypassDomain() {
    return {"*zhihu.com",     "*zhimg.com", "*jd.com",  "100ime-iat-api.xfyun.cn",
            "*360buyimg.com", "localhost",  "*.local",  "127.*",
            "10.*",           "172.16.*",   "172.17.*", "172.18.*",
            "172.19.*",       "172.2*",     "172.30.*", "172.31.*",
            "192.168.*"};
}

NetworkProps NetworkProps::fromJson(const Json& json) {
    if (json.is_null()) {
        return NetworkProps{};
    }
    requireObject(json, "networkProps");
    const NetworkProps d;
    NetworkProps n;
    n.systemProxy = field(json, "systemProxy", d.systemProxy, readBool);
    n.bypassDomain = field(json, "bypassDomain", d.bypassDomain, readTextList);
    n.routeMode = field(json, "routeMode", d.routeMode, readEnum<RouteMode>);
    n.autoSetSystemDns = field(json, "autoSetSystemDns", d.autoSetSystemDns, readBool);
    n.appendSystemDns = field(json, "appendSystemDns", d.appendSystemDns, readBool);
    return n;
}

Json NetworkProps::toJson() const {
    Json j = Json::object();
    j["systemProxy"] = systemProxy;
    j["bypassDomain"] = textList(bypassDomain);
    j["routeMode"] = routeMode;
    j["autoSetSystemDns"] = autoSetSystemDns;
    j["appendSystemDns"] = appendSystemDns;
    return j;
}

NetworkProps NetworkProps::copyWith(Given<bool> systemProxy_, Given<std::vector<std::string>> bypassDomain_,
                                    Given<RouteMode> routeMode_, Given<bool> autoSetSystemDns_,
                                    Given<bool> appendSystemDns_) const {
    NetworkProps n;
    n.systemProxy = pick(systemProxy_, systemProxy);
    n.bypassDomain = pick(bypassDomain_, bypassDomain);
    n.routeMode = pick(routeMode_, routeMode);
    n.autoSetSystemDns = pick(autoSetSystemDns_, autoSetSystemDns);
    n.appendSystemDns = pick(appendSystemDns_, appendSystemDns);
    return n;
}

std::string NetworkProps::toString() const {
    return TextForm("NetworkProps")
        .field("systemProxy", systemProxy)
        .field("bypassDomain", bypassDomain)
        .field("routeMode", routeMode)
        .field("autoSetSystemDns", autoSetSystemDns)
        .field("appendSystemDns", appendSystemDns)
        .str();
}

// ---- AccessControlProps ------------------------------------------------------

AccessControlProps AccessControlProps::fromJson(const Json& json) {
    requireObject(json, "accessControlProps");
    const AccessControlProps d;
    AccessControlProps a;
    a.enable = field(json, "enable", d.enable, readBool);
    a.mode = field(json, "mode", d.mode, readEnum<AccessControlMode>);
    a.acceptList = field(json, "acceptList", d.acceptList, readTextList);
    a.rejectList = field(json, "rejectList", d.rejectList, readTextList);
    a.sort = field(json, "sort", d.sort, readEnum<AccessSortType>);
    a.isFilterSystemApp = field(json, "isFilterSystemApp", d.isFilterSystemApp, readBool);
    a.isFilterNonInternetApp = field(json, "isFilterNonInternetApp", d.isFilterNonInternetApp, readBool);
    return a;
}

Json AccessControlProps::toJson() const {
    Json j = Json::object();
    j["enable"] = enable;
    j["mode"] = mode;
    j["acceptList"] = textList(acceptList);
    j["rejectList"] = textList(rejectList);
    j["sort"] = sort;
    j["isFilterSystemApp"] = isFilterSystemApp;
    j["isFilterNonInternetApp"] = isFilterNonInternetApp;
    return j;
}

AccessControlProps AccessControlProps::copyWith(Given<bool> enable_, Given<AccessControlMode> mode_,
                                                Given<std::vector<std::string>> acceptList_,
                                                Given<std::vector<std::string>> rejectList_,
                                                Given<AccessSortType> sort_, Given<bool> isFilterSystemApp_,
                                                Given<bool> isFilterNonInternetApp_) const {
    AccessControlProps a;
    a.enable = pick(enable_, enable);
    a.mode = pick(mode_, mode);
    a.acceptList = pick(acceptList_, acceptList);
    a.rejectList = pick(rejectList_, rejectList);
    a.sort = pick(sort_, sort);
    a.isFilterSystemApp = pick(isFilterSystemApp_, isFilterSystemApp);
    a.isFilterNonInternetApp = pick(isFilterNonInternetApp_, isFilterNonInternetApp);
    return a;
}

std::string AccessControlProps::toString() const {
    return TextForm("AccessControlProps")
        .field("enable", enable)
        .field("mode", mode)
        .field("acceptList", acceptList)
        .field("rejectList", rejectList)
        .field("sort", sort)
        .field("isFilterSystemApp", isFilterSystemApp)
        .field("isFilterNonInternetApp", isFilterNonInternetApp)
        .str();
}

// ---- VpnProps ----------------------------------------------------------------

VpnProps VpnProps::fromJson(const Json& json) {
    if (json.is_null()) {
        return VpnProps{};
    }
    requireObject(json, "vpnProps");
    const VpnProps d;
    VpnProps v;
    v.enable = field(json, "enable", d.enable, readBool);
    v.systemProxy = field(json, "systemProxy", d.systemProxy, readBool);
    v.ipv6 = field(json, "ipv6", d.ipv6, readBool);
    v.allowBypass = field(json, "allowBypass", d.allowBypass, readBool);
    v.dnsHijacking = field(json, "dnsHijacking", d.dnsHijacking, readBool);
    v.accessControlProps =
        field(json, "accessControlProps", d.accessControlProps, [](const Json& value, const char* key) {
            return AccessControlProps::fromJson(readObject(value, key));
        });
    return v;
}

Json VpnProps::toJson() const {
    Json j = Json::object();
    j["enable"] = enable;
    j["systemProxy"] = systemProxy;
    j["ipv6"] = ipv6;
    j["allowBypass"] = allowBypass;
    j["dnsHijacking"] = dnsHijacking;
    j["accessControlProps"] = accessControlProps.toJson();
    return j;
}

VpnProps VpnProps::copyWith(Given<bool> enable_, Given<bool> systemProxy_, Given<bool> ipv6_,
                            Given<bool> allowBypass_, Given<bool> dnsHijacking_,
                            Given<AccessControlProps> accessControlProps_) const {
    VpnProps v;
    v.enable = pick(enable_, enable);
    v.systemProxy = pick(systemProxy_, systemProxy);
    v.ipv6 = pick(ipv6_, ipv6);
    v.allowBypass = pick(allowBypass_, allowBypass);
    v.dnsHijacking = pick(dnsHijacking_, dnsHijacking);
    v.accessControlProps = pick(accessControlProps_, accessControlProps);
    return v;
}

std::string VpnProps::toString() const {
    return TextForm("VpnProps")
        .field("enable", enable)
        .field("systemProxy", systemProxy)
        .field("ipv6", ipv6)
        .field("allowBypass", allowBypass)
        .field("dnsHijacking", dnsHijacking)
        .field("accessControlProps", accessControlProps)
        .str();
}

// ---- TextScale ---------------------------------------------------------------

TextScale TextScale::fromJson(const Json& json) {
    requireObject(json, "textScale");
    const TextScale d;
    TextScale t;
    t.enable = field(json, "enable", d.enable, readBool);
    t.scale = field(json, "scale", d.scale, readReal);
    return t;
}

Json TextScale::toJson() const {
    Json j = Json::object();
    j["enable"] = enable;
    j["scale"] = scale;
    return j;
}

TextScale TextScale::copyWith(Given<bool> enable_, Given<double> scale_) const {
    TextScale t;
    t.enable = pick(enable_, enable);
    t.scale = pick(scale_, scale);
    return t;
}

std::string TextScale::toString() const {
    return TextForm("TextScale").field("enable", enable).field("scale", scale).str();
}

// ---- ThemeProps --------------------------------------------------------------

ThemeProps ThemeProps::fromJson(const Json& json) {
    requireObject(json, "themeProps");
    const ThemeProps d;
    ThemeProps t;
    t.primaryColor = optInteger(json, "primaryColor");
    t.primaryColors = field(json, "primaryColors", d.primaryColors, readIntegerList);
    t.themeMode = field(json, "themeMode", d.themeMode, readEnum<ThemeMode>);
    t.schemeVariant = field(json, "schemeVariant", d.schemeVariant, readEnum<SchemeVariant>);
    t.pureBlack = field(json, "pureBlack", d.pureBlack, readBool);
    t.textScale = field(json, "textScale", d.textScale, [](const Json& value, const char* key) {
        return TextScale::fromJson(readObject(value, key));
    });
    return t;
}

ThemeProps ThemeProps::safeFromJson(const Json* json) { return readOrDefault<ThemeProps>(json); }

Json ThemeProps::toJson() const {
    Json j = Json::object();
    j["primaryColor"] = optionalJson(primaryColor);
    Json colors = Json::array();
    for (std::int64_t color : primaryColors) {
        colors.push_back(color);
    }
    j["primaryColors"] = std::move(colors);
    j["themeMode"] = themeMode;
    j["schemeVariant"] = schemeVariant;
    j["pureBlack"] = pureBlack;
    j["textScale"] = textScale.toJson();
    return j;
}

ThemeProps ThemeProps::copyWith(Given<std::optional<std::int64_t>> primaryColor_,
                                Given<std::vector<std::int64_t>> primaryColors_, Given<ThemeMode> themeMode_,
                                Given<SchemeVariant> schemeVariant_, Given<bool> pureBlack_,
                                Given<TextScale> textScale_) const {
    ThemeProps t;
    t.primaryColor = pick(primaryColor_, primaryColor);
    t.primaryColors = pick(primaryColors_, primaryColors);
    t.themeMode = pick(themeMode_, themeMode);
    t.schemeVariant = pick(schemeVariant_, schemeVariant);
    t.pureBlack = pick(pureBlack_, pureBlack);
    t.textScale = pick(textScale_, textScale);
    return t;
}

std::string ThemeProps::toString() const {
    return TextForm("ThemeProps")
        .field("primaryColor", primaryColor)
        .field("primaryColors", primaryColors)
        .field("themeMode", themeMode)
        .field("schemeVariant", schemeVariant)
        .field("pureBlack", pureBlack)
        .field("textScale", textScale)
        .str();
}

// ---- ProxiesStyleProps -------------------------------------------------------

ProxiesStyleProps ProxiesStyleProps::fromJson(const Json& json) {
    if (json.is_null()) {
        return ProxiesStyleProps{};
    }
    requireObject(json, "proxiesStyleProps");
    const ProxiesStyleProps d;
    ProxiesStyleProps p;
    p.type = field(json, "type", d.type, readEnum<ProxiesType>);
    p.sortType = field(json, "sortType", d.sortType, readEnum<ProxiesSortType>);
    p.layout = field(json, "layout", d.layout, readEnum<ProxiesLayout>);
    p.iconStyle = field(json, "iconStyle", d.iconStyle, readEnum<ProxiesIconStyle>);
    p.cardType = field(json, "cardType", d.cardType, readEnum<ProxyCardType>);
    return p;
}

Json ProxiesStyleProps::toJson() const {
    Json j = Json::object();
    j["type"] = type;
    j["sortType"] = sortType;
    j["layout"] = layout;
    j["iconStyle"] = iconStyle;
    j["cardType"] = cardType;
    return j;
}

ProxiesStyleProps ProxiesStyleProps::copyWith(Given<ProxiesType> type_, Given<ProxiesSortType> sortType_,
                                              Given<ProxiesLayout> layout_,
                                              Given<ProxiesIconStyle> iconStyle_,
                                              Given<ProxyCardType> cardType_) const {
    ProxiesStyleProps p;
    p.type = pick(type_, type);
    p.sortType = pick(sortType_, sortType);
    p.layout = pick(layout_, layout);
    p.iconStyle = pick(iconStyle_, iconStyle);
    p.cardType = pick(cardType_, cardType);
    return p;
}

std::string ProxiesStyleProps::toString() const {
    return TextForm("ProxiesStyleProps")
        .field("type", type)
        .field("sortType", sortType)
        .field("layout", layout)
        .field("iconStyle", iconStyle)
        .field("cardType", cardType)
        .str();
}

// ---- WindowProps -------------------------------------------------------------

WindowProps WindowProps::fromJson(const Json& json) {
    if (json.is_null()) {
        return WindowProps{};
    }
    requireObject(json, "windowProps");
    const WindowProps d;
    WindowProps w;
    w.width = field(json, "width", d.width, readReal);
    w.height = field(json, "height", d.height, readReal);
    w.top = optReal(json, "top");
    w.left = optReal(json, "left");
    return w;
}

Json WindowProps::toJson() const {
    Json j = Json::object();
    j["width"] = width;
    j["height"] = height;
    j["top"] = optionalJson(top);
    j["left"] = optionalJson(left);
    return j;
}

WindowSize WindowProps::size() const {
    if (width <= 0 || height <= 0) {
        return {420, 780};
    }
    return {width, height};
}

WindowProps WindowProps::copyWith(Given<double> width_, Given<double> height_,
                                  Given<std::optional<double>> top_,
                                  Given<std::optional<double>> left_) const {
    WindowProps w;
    w.width = pick(width_, width);
    w.height = pick(height_, height);
    w.top = pick(top_, top);
    w.left = pick(left_, left);
    return w;
}

std::string WindowProps::toString() const {
    return TextForm("WindowProps")
        .field("width", width)
        .field("height", height)
        .field("top", top)
        .field("left", left)
        .str();
}

// ---- Config ------------------------------------------------------------------

Config Config::fromJson(const Json& json) {
    requireObject(json, "config");
    const Config d;
    Config c;
    c.currentProfileId = optInteger(json, "currentProfileId");
    c.overrideDns = field(json, "overrideDns", d.overrideDns, readBool);
    c.hotKeyActions = field(json, "hotKeyActions", d.hotKeyActions, [](const Json& value, const char* key) {
        readArray(value, key);
        std::vector<HotKeyAction> actions;
        actions.reserve(value.size());
        for (const auto& item : value) {
            actions.push_back(HotKeyAction::fromJson(readObject(item, key)));
        }
        return actions;
    });
    c.appSettingProps =
        field(json, "appSettingProps", d.appSettingProps, [](const Json& value, const char* key) {
            return AppSettingProps::safeFromJson(&readObject(value, key));
        });
    if (const Json* dav = jsonField(json, "davProps")) {
        c.davProps = DAVProps::fromJson(readObject(*dav, "davProps"));
    }
    c.networkProps = field(json, "networkProps", d.networkProps, [](const Json& value, const char* key) {
        return NetworkProps::fromJson(readObject(value, key));
    });
    c.vpnProps = field(json, "vpnProps", d.vpnProps, [](const Json& value, const char* key) {
        return VpnProps::fromJson(readObject(value, key));
    });
    c.themeProps = field(json, "themeProps", d.themeProps, [](const Json& value, const char* key) {
        return ThemeProps::safeFromJson(&readObject(value, key));
    });
    c.proxiesStyleProps =
        field(json, "proxiesStyleProps", d.proxiesStyleProps, [](const Json& value, const char* key) {
            return ProxiesStyleProps::fromJson(readObject(value, key));
        });
    c.windowProps = field(json, "windowProps", d.windowProps, [](const Json& value, const char* key) {
        return WindowProps::fromJson(readObject(value, key));
    });
    c.patchTandrelConfig =
        field(json, "patchTandrelConfig", d.patchTandrelConfig, [](const Json& value, const char* key) {
            return PatchTandrelConfig::fromJson(readObject(value, key));
        });
    c.excludeSSIDs = field(json, "excludeSSIDs", d.excludeSSIDs, readTextList);
    return c;
}

Config Config::realFromJson(const Json* json) {
    if (json == nullptr || json->is_null()) {
        return Config{};
    }
    return fromJson(*json);
}

Json Config::toJson() const {
    Json j = Json::object();
    j["currentProfileId"] = optionalJson(currentProfileId);
    j["overrideDns"] = overrideDns;
    Json actions = Json::array();
    for (const auto& action : hotKeyActions) {
        actions.push_back(action.toJson());
    }
    j["hotKeyActions"] = std::move(actions);
    j["appSettingProps"] = appSettingProps.toJson();
    j["davProps"] = davProps ? davProps->toJson() : Json(nullptr);
    j["networkProps"] = networkProps.toJson();
    j["vpnProps"] = vpnProps.toJson();
    j["themeProps"] = themeProps.toJson();
    j["proxiesStyleProps"] = proxiesStyleProps.toJson();
    j["windowProps"] = windowProps.toJson();
    j["patchTandrelConfig"] = patchTandrelConfig.toJson();
    j["excludeSSIDs"] = textList(excludeSSIDs);
    return j;
}

Config Config::copyWith(Given<std::optional<std::int64_t>> currentProfileId_, Given<bool> overrideDns_,
                        Given<std::vector<HotKeyAction>> hotKeyActions_,
                        Given<AppSettingProps> appSettingProps_, Given<std::optional<DAVProps>> davProps_,
                        Given<NetworkProps> networkProps_, Given<VpnProps> vpnProps_,
                        Given<ThemeProps> themeProps_, Given<ProxiesStyleProps> proxiesStyleProps_,
                        Given<WindowProps> windowProps_, Given<PatchTandrelConfig> patchTandrelConfig_,
                        Given<std::vector<std::string>> excludeSSIDs_) const {
    Config c;
    c.currentProfileId = pick(currentProfileId_, currentProfileId);
    c.overrideDns = pick(overrideDns_, overrideDns);
    c.hotKeyActions = pick(hotKeyActions_, hotKeyActions);
    c.appSettingProps = pick(appSettingProps_, appSettingProps);
    c.davProps = pick(davProps_, davProps);
    c.networkProps = pick(networkProps_, networkProps);
    c.vpnProps = pick(vpnProps_, vpnProps);
    c.themeProps = pick(themeProps_, themeProps);
    c.proxiesStyleProps = pick(proxiesStyleProps_, proxiesStyleProps);
    c.windowProps = pick(windowProps_, windowProps);
    c.patchTandrelConfig = pick(patchTandrelConfig_, patchTandrelConfig);
    c.excludeSSIDs = pick(excludeSSIDs_, excludeSSIDs);
    return c;
}

std::string Config::toString() const {
    return TextForm("Config")
        .field("currentProfileId", currentProfileId)
        .field("overrideDns", overrideDns)
        .field("hotKeyActions", hotKeyActions)
        .field("appSettingProps", appSettingProps)
        .field("davProps", davProps)
        .field("networkProps", networkProps)
        .field("vpnProps", vpnProps)
        .field("themeProps", themeProps)
        .field("proxiesStyleProps", proxiesStyleProps)
        .field("windowProps", windowProps)
        .field("patchTandrelConfig", patchTandrelConfig)
        .field("excludeSSIDs", excludeSSIDs)
        .str();
}

}  // namespace brisel
