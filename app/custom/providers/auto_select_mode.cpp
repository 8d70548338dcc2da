#include "app/custom/providers/auto_select_mode.h"

#include <QDebug>

namespace brisel {

AutoSelectMode::AutoSelectMode(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {
    // The store answers at once: the stored switch, or on when absent or
    // unreadable.
    if (const auto stored = preferences_.get(kKey); stored && stored->is_boolean()) {
        enabled_ = stored->get<bool>();
    }
}

void AutoSelectMode::setAutoSelect(bool value) {
    if (value != enabled_) {
        enabled_ = value;
        emit enabledChanged(value);
    }
    if (!preferences_.set(kKey, value)) {
        qWarning() << "could not store the automatic selection switch";
    }
}

}  // namespace brisel
