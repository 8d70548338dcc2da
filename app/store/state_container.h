#pragma once

// The owner of every state cell, built once by GlobalState::init from the
// start-up values, in this order: the transient cells from the seed of the
// transient state, the twelve settings cells from the stored settings
// document, the database-backed cells, and the delayed save of the joined
// settings document.

#include "app/models/app_state.h"
#include "app/models/settings.h"
#include "app/providers/database_cells.h"
#include "app/providers/settings_cells.h"
#include "app/providers/transient_cells.h"

#include <functional>
#include <memory>

namespace brisel {

namespace db {
class Database;
}

struct StateContainerHooks {
    TransientHooks transient;
    // Writes the joined settings document; absent: nothing saves it.
    SettingsSaver::Write saveSettings;
};

class StateContainer {
  public:
    StateContainer(const AppState& seed, const Config& settings, db::Database& database,
                   StateContainerHooks hooks = {});
    ~StateContainer();

    StateContainer(const StateContainer&) = delete;
    StateContainer& operator=(const StateContainer&) = delete;

    TransientCells& transient() { return transient_; }
    SettingsCells& settings() { return settings_; }
    DatabaseCells& databaseCells() { return database_; }
    Profiles& profiles() { return database_.profiles(); }
    // Absent without a writer.
    SettingsSaver* settingsSaver() { return saver_.get(); }

    // The settings document as its cells hold it.
    Config config() const { return settings_.config.value(); }

  private:
    TransientCells transient_;
    SettingsCells settings_;
    DatabaseCells database_;
    std::unique_ptr<SettingsSaver> saver_;
};

}  // namespace brisel
