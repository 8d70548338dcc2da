/*
 * Builds the hooks through which the actions read and change application state, each a small
 * lambda over the settings or transient cells. Settings travel as one joined document on reading
 * and are split into their cells on writing; a change of that document then triggers the delayed
 * save. The lambdas hold references, so the cells and the updating flags must outlive every port
 * and context made from them.
 */
#include "app/providers/actions/action_wiring.h"

namespace brisel {

SettingsPort settingsPortOf(SettingsCells& cells) {
    SettingsPort port;
    port.read = [&cells] { return cells.config.value(); };
    // A part of the settings reaches its cell only through its line here; a part without one would
    // be dropped silently on every write.
    port.write = [&cells](const Config& c) {
        cells.davSetting.set(c.davProps);
        cells.patchTandrelConfig.set(c.patchTandrelConfig);
        cells.appSetting.set(c.appSettingProps);
        cells.currentProfileId.set(c.currentProfileId);
        cells.themeSetting.set(c.themeProps);
        cells.windowSetting.set(c.windowProps);
        cells.vpnSetting.set(c.vpnProps);
        cells.proxiesStyleSetting.set(c.proxiesStyleProps);
        cells.overrideDns.set(c.overrideDns);
        cells.networkSetting.set(c.networkProps);
        cells.hotKeyActions.set(c.hotKeyActions);
        cells.excludeSSIDs.set(c.excludeSSIDs);
    };
    return port;
}

QMetaObject::Connection saveSettingsOnChange(SettingsCells& cells, StoreAction& store) {
    // With the cells as the connection's context, it ends when they are destroyed. The store has
    // no such tie, so it must outlive the connection or the caller must disconnect the returned
    // handle first.
    return QObject::connect(&cells.config, &CellBase::changed, &cells,
                            [&store] { store.savePreferencesDebounce(); });
}

void UpdatingFlags::set(const std::string& key, bool updating) {
    if (updating) {
        // Flags are not counted: setting the same key to true twice merely replaces the held
        // pointer, and a single false clears it.
        auto member = cells_.isUpdating.watch(key);
        member->set(true);
        held_[key] = std::move(member);
        return;
    }
    if (auto it = held_.find(key); it != held_.end()) {
        // The value is cleared before the erase, because dropping the held pointer may end the
        // member's life.
        it->second->set(false);
        // For a key not held here, peek only looks for a member, and a null result means there is
        // nothing to clear.
        held_.erase(it);
    } else if (Cell<bool>* member = cells_.isUpdating.peek(key)) {
        member->set(false);
    }
}

std::function<void(const std::string&, bool)> UpdatingFlags::hook() {
    // Captures this object itself, not a copy, so all contexts given a hook share one set of held
    // flags.
    return [this](const std::string& key, bool updating) { set(key, updating); };
}

ProxiesActionContext proxiesContextOf(SettingsCells& settings, TransientCells& cells, UpdatingFlags& flags) {
    ProxiesActionContext context;
    context.settings = settingsPortOf(settings);
    context.setGroups = [&cells](std::vector<Group> groups) { cells.groups.set(std::move(groups)); };
    context.delayMap = [&cells] { return cells.delayDataSource.value(); };
    context.setDelay = [&cells](const Delay& delay) { cells.delayDataSource.setDelay(delay); };
    context.addCheckIp = [&cells] { cells.checkIpNum.add(); };
    context.setProvider = [&cells](const ExternalProvider& provider) {
        cells.providers.setProvider(provider);
    };
    context.setUpdating = flags.hook();
    return context;
}

// Leaves isStart, setRunning, showMessage and openReleasePage empty. The first two must be filled
// in before toggleRunning() is called, as it uses them unchecked.
CommonActionContext commonContextOf(SettingsCells& settings, TransientCells& cells) {
    CommonActionContext context;
    context.settings = settingsPortOf(settings);
    context.isInit = [&cells] { return cells.init.value(); };
    context.addTraffic = [&cells](const Traffic& traffic) { cells.traffics.addTraffic(traffic); };
    context.setTotalTraffic = [&cells](const Traffic& traffic) { cells.totalTraffic.set(traffic); };
    return context;
}

GeoResourceActionContext geoResourceContextOf(SettingsCells& settings, UpdatingFlags& flags) {
    GeoResourceActionContext context;
    context.settings = settingsPortOf(settings);
    context.setUpdating = flags.hook();
    return context;
}

ThemeActionContext themeContextOf(TransientCells& cells) {
    ThemeActionContext context;
    context.setBrightness = [&cells](Brightness brightness) { cells.systemBrightness.set(brightness); };
    context.setViewSize = [&cells](const ViewSize& size) { cells.viewSize.set(size); };
    return context;
}

SystemActionContext systemContextOf(SettingsCells& settings, TransientCells& cells) {
    SystemActionContext context;
    context.settings = settingsPortOf(settings);
    context.setLocalIp = [&cells](std::optional<QString> ip) {
        // No address stays none rather than turning into an empty string.
        cells.localIp.set(ip ? std::optional<std::string>(ip->toStdString()) : std::nullopt);
    };
    return context;
}

NetworkDetectionContext networkDetectionContextOf(TransientCells& cells, std::function<bool()> isStart) {
    NetworkDetectionContext context;
    context.isInit = [&cells] { return cells.init.value(); };
    context.isStart = std::move(isStart);
    return context;
}

}  // namespace brisel
