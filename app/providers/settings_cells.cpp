/*
 * Holds the settings as separate cells, each started from its part of the stored document, and
 * joins them again into one `Config` whenever a part announces a change. The same document leaves
 * here in two forms. The `config` cell keeps the real password and secret for C++ readers, while
 * the QML conversions go through the helpers below, which blank those fields first. A new
 * sensitive field therefore needs blanking both in its own conversion and in that of the whole
 * document.
 */
#include "app/providers/settings_cells.h"

namespace brisel {

namespace {

Json withoutPassword(const DAVProps& props) {
    Json json = props.toJson();
    json["password"] = "";
    // Taken from `props`, since the JSON's own password is blank by now: a stored "abc" gives an
    // empty "password" and "hasPassword" true.
    json["hasPassword"] = !props.password.empty();
    return json;
}

Json withoutSecret(const PatchTandrelConfig& options) {
    Json json = options.toJson();
    json["secret"] = "";
    return json;
}

}  // namespace

QVariant VariantOf<PatchTandrelConfig>::make(const PatchTandrelConfig& options) {
    return jsonToVariant(withoutSecret(options));
}

QVariant VariantOf<DAVProps>::make(const DAVProps& props) { return jsonToVariant(withoutPassword(props)); }

QVariant VariantOf<Config>::make(const Config& config) {
    Json json = config.toJson();
    // `config.toJson()` has written the nested parts in full, so both are replaced here; without
    // WebDAV settings there is nothing to replace.
    if (config.davProps) {
        json["davProps"] = withoutPassword(*config.davProps);
    }
    json["patchTandrelConfig"] = withoutSecret(config.patchTandrelConfig);
    return jsonToVariant(json);
}

SettingsCells::SettingsCells(const Config& stored, QObject* parent)
    : QObject(parent),
      appSetting("appSettingProvider", stored.appSettingProps),
      windowSetting("windowSettingProvider", stored.windowProps),
      vpnSetting("vpnSettingProvider", stored.vpnProps),
      networkSetting("networkSettingProvider", stored.networkProps),
      themeSetting("themeSettingProvider", stored.themeProps),
      currentProfileId("currentProfileIdProvider", stored.currentProfileId),
      davSetting("davSettingProvider", stored.davProps),
      overrideDns("overrideDnsProvider", stored.overrideDns),
      hotKeyActions("hotKeyActionsProvider", stored.hotKeyActions),
      proxiesStyleSetting("proxiesStyleSettingProvider", stored.proxiesStyleProps),
      patchTandrelConfig("patchTandrelConfigProvider", stored.patchTandrelConfig),
      excludeSSIDs("excludeSSIDsProvider", stored.excludeSSIDs),
      config("configProvider",
             [this] {
                 // Starts from a default `Config`, so a part not copied here would silently fall
                 // back to its default in the joined document. A new part needs its copy here, its
                 // address in the source list below and a declaration before `config`.
                 Config joined;
                 joined.currentProfileId = currentProfileId.value();
                 joined.overrideDns = overrideDns.value();
                 joined.hotKeyActions = hotKeyActions.value();
                 joined.appSettingProps = appSetting.value();
                 joined.davProps = davSetting.value();
                 joined.networkProps = networkSetting.value();
                 joined.vpnProps = vpnSetting.value();
                 joined.themeProps = themeSetting.value();
                 joined.proxiesStyleProps = proxiesStyleSetting.value();
                 joined.windowProps = windowSetting.value();
                 joined.patchTandrelConfig = patchTandrelConfig.value();
                 joined.excludeSSIDs = excludeSSIDs.value();
                 return joined;
             },
             {&appSetting, &windowSetting, &vpnSetting, &networkSetting, &themeSetting, &currentProfileId,
              &davSetting, &overrideDns, &hotKeyActions, &proxiesStyleSetting, &patchTandrelConfig,
              &excludeSSIDs}) {}

SettingsCells::~SettingsCells() = default;

}  // namespace brisel
