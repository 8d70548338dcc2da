/*
 * Turns stored JSON into settings values and supplies the defaults that stand in for absent or
 * unusable input. The readers take a pointer, and the ones written out here treat a null pointer
 * and a JSON null alike. Strictness differs: the application settings and the theme go through
 * readOrDefault, while the whole document lets a failure of fromJson reach the caller.
 */
#include "app/models/settings.h"

namespace brisel {

// ---- dashboard cards ---------------------------------------------------------

std::vector<DashboardWidget> dashboardWidgetsSafeFormJson(const Json* json) {
    if (json == nullptr || json->is_null()) {
        return defaultDashboardWidgets();
    }
    if (!json->is_array()) {
        throw RecordReadError(std::string("\"dashboardWidgets\": expected an array, got ") +
                              json->type_name());
    }
    std::vector<DashboardWidget> out;
    out.reserve(json->size());
    for (const auto& item : *json) {
        const auto widget = item.is_string()
                                ? enumFromName<DashboardWidget>(item.get_ref<const std::string&>())
                                : std::nullopt;
        // One unknown name or non-text element discards the cards gathered so far. An empty array
        // never gets here and stays an empty list.
        if (!widget) {
            return defaultDashboardWidgets();
        }
        out.push_back(*widget);
    }
    return out;
}

AppSettingProps AppSettingProps::safeFromJson(const Json* json) {
    return readOrDefault<AppSettingProps>(json);
}

std::vector<std::string> defaultBypassDomain() {
    // The private range 172.16.0.0/12 one second octet at a time: a shorter
    // "172.2*" would also match public addresses such as 172.2.x.x or
    // 172.200.x.x.
    return {"*zhihu.com",     "*zhimg.com", "*jd.com",  "100ime-iat-api.xfyun.cn",
            "*360buyimg.com", "localhost",  "*.local",  "127.*",
            "10.*",           "172.16.*",   "172.17.*", "172.18.*",
            "172.19.*",       "172.20.*",   "172.21.*", "172.22.*",
            "172.23.*",       "172.24.*",   "172.25.*", "172.26.*",
            "172.27.*",       "172.28.*",   "172.29.*", "172.30.*",
            "172.31.*",       "192.168.*"};
}

ThemeProps ThemeProps::safeFromJson(const Json* json) { return readOrDefault<ThemeProps>(json); }

WindowSize WindowProps::size() const {
    // One bad side replaces both: 800 by 0 gives 420 by 780, not 800 by 780. A default record, 0
    // by 0, also ends here.
    if (width <= 0 || height <= 0) {
        return {420, 780};
    }
    return {width, height};
}

Config Config::realFromJson(const Json* json) {
    if (json == nullptr || json->is_null()) {
        return Config{};
    }
    return fromJson(*json);
}

}  // namespace brisel
