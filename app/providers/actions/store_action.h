#pragma once

// The settings document's save (the one save path of the settings cells:
// every change of the joined document asks for a delayed save), the removal
// of files no profile or script owns, and the wiping of all data.
//
// A save the store refuses is logged with its reason and made again at the
// next change. The exit writes a save that is still waiting on its delay, so
// a change made just before Quit is kept; after the wipe nothing is saved
// again (the wipe drops a waiting save). Once the wipe has closed the database the client ends, also
// when a later step fails (that failure is logged), so it never runs on a
// closed database; the wipe also removes config.yaml and the home folder's
// backup archive (which holds node credentials and a copy of the database).

#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/prefs/preferences.h"
#include "app/providers/actions/settings_port.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace brisel {

class Debouncer;

struct StoreActionContext {
    SettingsPort settings;
    // Stores the document; the reason when the store refused it. Default:
    // storeSettingsDocument into the store below.
    std::function<std::optional<QString>(const Config&)> storeDocument;
    std::function<std::vector<std::int64_t>()> profileIds;
    // Waits for the scripts cell.
    std::function<QCoro::Task<std::vector<std::int64_t>>()> scriptIds;
    // Closes the database for good. Default: the process-wide database's close.
    std::function<QCoro::Task<void>()> closeDatabase;
    // The orderly exit (SystemAction.handleExit).
    std::function<QCoro::Task<void>()> handleExit;
    // Defaults: the process-wide store, controller, debouncer and layout.
    Preferences* preferences = nullptr;
    CoreController* core = nullptr;
    Debouncer* debouncer = nullptr;
    const AppPath* paths = nullptr;
};

class StoreAction {
  public:
    explicit StoreAction(StoreActionContext context);
    ~StoreAction();

    void savePreferencesDebounce();
    // Saves at once; the reason when the store refused it.
    std::optional<QString> savePreferences();
    // Saves at once if a delayed save is still waiting (the exit's last
    // save); nothing otherwise.
    std::optional<QString> savePendingPreferences();
    QCoro::Task<void> shakingStore();
    QCoro::Task<void> handleClear();

    // The reason the last save was refused; none after a good one.
    const std::optional<QString>& lastSaveFailure() const { return lastSaveFailure_; }

  private:
    const AppPath& paths() const;
    Preferences& preferences() const;
    CoreController& core() const;
    Debouncer& keyed() const;

    StoreActionContext context_;
    // Set once the wipe has cleared the settings: nothing saves them again.
    bool wiped_ = false;
    std::optional<QString> lastSaveFailure_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
