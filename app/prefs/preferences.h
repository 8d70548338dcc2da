#pragma once

// The client's key-value preferences: one JSON object file at
// AppPath.preferencesPath (mode 0600), read once on first use and replaced
// atomically on every write (a new file beside it, flushed, renamed over).
//
// Keys: "config" (the settings document as JSON text), "version" (the data
// version, an integer), the legacy "tandrel_config" (core options as JSON
// text) and the account layer's own keys. A file that cannot be read or is
// not a JSON object leaves the store unopened: reads give nothing, writes do
// nothing, isInit() is false (the start-up then offers to delete the file).
// Calls run on the calling thread (a small file); the instance is not
// shared between threads.

#include "app/models/record_support.h"
#include "app/models/settings.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace brisel {

class PreferencesError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Preferences {
  public:
    explicit Preferences(QString path);

    // True when the store was opened (a missing file opens as empty).
    bool isInit();
    QString path() const { return path_; }

    // "config" decoded as a JSON object; none without a store, without the
    // key, or when the text does not decode to an object.
    std::optional<Json> getConfigMap();
    // Stores the settings document's JSON text under "config". False without
    // a store; a failed write throws PreferencesError.
    bool saveConfig(const Config& config);
    bool saveConfigMap(const Json& configMap);
    // "version"; 0 when absent, not an integer, or without a store.
    int getVersion();
    void setVersion(int version);
    // "tandrel_config" decoded as a JSON object; none otherwise.
    std::optional<Json> getTandrelConfigMap();
    // Removes "tandrel_config"; failures are ignored.
    void clearTandrelConfig();
    // Removes every key, the account layer's included.
    void clearPreferences();

    // Generic access for the account layer and the migration's own keys.
    std::optional<Json> get(const std::string& key);
    // False without a store; a failed write throws PreferencesError.
    bool set(const std::string& key, Json value);
    bool remove(const std::string& key);

    // The installed store: AppServices' is over appPath().preferencesPath()
    // (see app/common/service_slot.h).
    static Preferences& instance();

  private:
    void open();
    // Writes `next` and adopts it; the store is unchanged when writing fails.
    void commit(Json next);

    QString path_;
    bool opened_ = false;
    bool tried_ = false;
    Json data_ = Json::object();
};

}  // namespace brisel
