#pragma once

// The persisted on/off switch of automatic node selection
// ("auto_select_enabled" in the preferences; absent means on). It lives for
// the whole run.

#include "app/prefs/preferences.h"

#include <QObject>

namespace brisel {

class AutoSelectMode : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

  public:
    static constexpr const char* kKey = "auto_select_enabled";

    explicit AutoSelectMode(Preferences& preferences, QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    // Observers see the new value at once; then it is stored.
    Q_INVOKABLE void setAutoSelect(bool value);

  signals:
    void enabledChanged(bool enabled);

  private:
    Preferences& preferences_;
    bool enabled_ = true;
};

}  // namespace brisel
