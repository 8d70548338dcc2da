#pragma once

// The owner of every state cell, built once by GlobalState::init from the
// start-up values: the seed of the transient state first, then the stored
// settings document, then the database.

#include "app/models/app_state.h"
#include "app/models/settings.h"
#include "app/providers/database_cells.h"

#include <functional>
#include <memory>

namespace brisel {

namespace db {
class Database;
}

class StateContainer {
  public:
    StateContainer(const AppState& seed, const Config& settings, db::Database& database);
    ~StateContainer();

    StateContainer(const StateContainer&) = delete;
    StateContainer& operator=(const StateContainer&) = delete;

    DatabaseCells& databaseCells() { return database_; }
    Profiles& profiles() { return database_.profiles(); }

    // The settings document as its cells hold it.
    Config config() const;
    void updateAppSetting(const std::function<AppSettingProps(const AppSettingProps&)>& update);
    // The end of start-up ("initProvider").
    bool init() const;
    void setInit(bool value);
    // Appends a line to the in-app log list.
    void addLog(Log log);
    const FixedList<Log>& logs() const;

  private:
    AppState seed_;
    Config settings_;
    DatabaseCells database_;
};

}  // namespace brisel
