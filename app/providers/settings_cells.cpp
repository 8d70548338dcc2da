#include "app/providers/settings_cells.h"

#include "app/common/crypto/settings_secrets.h"

namespace brisel {

namespace {

Json withoutPassword(const DAVProps& props) {
    Json json = props.toJson();
    json["password"] = "";
    json["hasPassword"] = !props.password.empty();
    return json;
}

}  // namespace

QVariant VariantOf<DAVProps>::make(const DAVProps& props) { return jsonToVariant(withoutPassword(props)); }

QVariant VariantOf<Config>::make(const Config& config) {
    Json json = config.toJson();
    if (config.davProps) {
        json["davProps"] = withoutPassword(*config.davProps);
    }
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

SettingsSaver::SettingsSaver(const DerivedCell<Config>& config, Write write, std::chrono::milliseconds delay,
                             QObject* parent)
    : QObject(parent), config_(config), write_(std::move(write)), delay_(delay) {
    connect(&config_, &CellBase::changed, this, &SettingsSaver::saveDebounced);
}

SettingsSaver::~SettingsSaver() { debouncer().cancel(FunctionTag::savePreferences); }

void SettingsSaver::saveDebounced() {
    debouncer().call(
        FunctionTag::savePreferences, [this] { write_(config_.value()); }, delay_);
}

void SettingsSaver::saveNow() {
    debouncer().cancel(FunctionTag::savePreferences);
    write_(config_.value());
}

SettingsSaver::Write SettingsSaver::toPreferences(Preferences& store, DataProtection& protection) {
    return [&store, &protection](const Config& document) {
        store.saveConfigMap(sealSettingsSecrets(document.toJson(), protection));
    };
}

}  // namespace brisel
