#pragma once

// The thin step from the actions' hooks to the cells: the settings port over
// the settings cells, and the parts of each action's context that the
// settings and transient cells answer. What belongs to the database-backed
// cells and the setup (profiles, the current profile, switching the proxy)
// the state container adds.

#include "app/providers/actions/common_action.h"
#include "app/providers/actions/geo_resource_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/settings_port.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/actions/theme_action.h"
#include "app/providers/network_detection.h"
#include "app/providers/settings_cells.h"
#include "app/providers/transient_cells.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace brisel {

// Reads the joined document; a write sets each part on its cell, in the
// order a restore sets them (WebDAV, core options, application settings,
// current profile, theme, window, VPN, proxies style, DNS override,
// network, hot keys, excluded Wi-Fi names). An unchanged part announces
// nothing.
SettingsPort settingsPortOf(SettingsCells& cells);

// The settings cells' one save path: every published change of the joined
// document asks `store` for its delayed save, so a save the store refused is
// made again at the next change. Watching the document saves nothing.
QMetaObject::Connection saveSettingsOnChange(SettingsCells& cells, StoreAction& store);

// Sets and clears the updating flags of the `isUpdating` family; a set flag
// keeps its member alive until it is cleared.
class UpdatingFlags {
  public:
    explicit UpdatingFlags(TransientCells& cells) : cells_(cells) {}
    void set(const std::string& key, bool updating);
    std::function<void(const std::string&, bool)> hook();

  private:
    TransientCells& cells_;
    std::map<std::string, std::shared_ptr<Cell<bool>>> held_;
};

ProxiesActionContext proxiesContextOf(SettingsCells& settings, TransientCells& cells, UpdatingFlags& flags);
CommonActionContext commonContextOf(SettingsCells& settings, TransientCells& cells);
GeoResourceActionContext geoResourceContextOf(SettingsCells& settings, UpdatingFlags& flags);
ThemeActionContext themeContextOf(TransientCells& cells);
SystemActionContext systemContextOf(SettingsCells& settings, TransientCells& cells);
NetworkDetectionContext networkDetectionContextOf(TransientCells& cells, std::function<bool()> isStart);

}  // namespace brisel
