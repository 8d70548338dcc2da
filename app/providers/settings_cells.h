#pragma once

// The settings document while the client runs: each of the twelve parts of
// `Config` lives in a cell of its own, so a change touches only what watches
// that part, and the joined `config` cell puts them back together. The cells
// start from the stored document given to the constructor and hold their
// values in memory only; the store action's delayed save writes the joined
// document to the preferences store some time after the last change
// (app/providers/actions/store_action.h).
//
// Writers change a part with `set` or `update`; an equal value notifies
// nobody and so schedules no save. What is not in one of the twelve cells is
// not saved.

#include "app/models/settings.h"
#include "app/state/cell.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// The QML form of the WebDAV settings, alone or in the whole document:
// never the password itself, only whether one is set ("hasPassword").
template <>
struct VariantOf<DAVProps> {
    static QVariant make(const DAVProps& props);
};
// Likewise the core options never carry the external controller's secret:
// its row reads it alone (CoreOptionField "external-controller/secret").
template <>
struct VariantOf<PatchTandrelConfig> {
    static QVariant make(const PatchTandrelConfig& options);
};
template <>
struct VariantOf<Config> {
    static QVariant make(const Config& config);
};

class SettingsCells : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::CellBase* appSetting READ appSettingCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* windowSetting READ windowSettingCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* vpnSetting READ vpnSettingCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* networkSetting READ networkSettingCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* themeSetting READ themeSettingCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* currentProfileId READ currentProfileIdCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* davSetting READ davSettingCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* overrideDns READ overrideDnsCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* hotKeyActions READ hotKeyActionsCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* proxiesStyleSetting READ proxiesStyleSettingCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* patchTandrelConfig READ patchTandrelConfigCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* excludeSSIDs READ excludeSSIDsCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* config READ configCell CONSTANT)

  public:
    // Every cell starts from its part of `stored`.
    explicit SettingsCells(const Config& stored, QObject* parent = nullptr);
    ~SettingsCells() override;

    Cell<AppSettingProps> appSetting;
    Cell<WindowProps> windowSetting;
    Cell<VpnProps> vpnSetting;
    Cell<NetworkProps> networkSetting;
    Cell<ThemeProps> themeSetting;
    Cell<std::optional<std::int64_t>> currentProfileId;
    Cell<std::optional<DAVProps>> davSetting;
    Cell<bool> overrideDns;
    Cell<std::vector<HotKeyAction>> hotKeyActions;
    Cell<ProxiesStyleProps> proxiesStyleSetting;
    Cell<PatchTandrelConfig> patchTandrelConfig;
    Cell<std::vector<std::string>> excludeSSIDs;
    // The twelve parts joined, field for field.
    DerivedCell<Config> config;

  private:
    CellBase* appSettingCell() { return &appSetting; }
    CellBase* windowSettingCell() { return &windowSetting; }
    CellBase* vpnSettingCell() { return &vpnSetting; }
    CellBase* networkSettingCell() { return &networkSetting; }
    CellBase* themeSettingCell() { return &themeSetting; }
    CellBase* currentProfileIdCell() { return &currentProfileId; }
    CellBase* davSettingCell() { return &davSetting; }
    CellBase* overrideDnsCell() { return &overrideDns; }
    CellBase* hotKeyActionsCell() { return &hotKeyActions; }
    CellBase* proxiesStyleSettingCell() { return &proxiesStyleSetting; }
    CellBase* patchTandrelConfigCell() { return &patchTandrelConfig; }
    CellBase* excludeSSIDsCell() { return &excludeSSIDs; }
    CellBase* configCell() { return &config; }
};

}  // namespace brisel
