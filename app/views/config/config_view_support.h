#pragma once

// What the core settings pages' C++ models share: the running client's
// settings cells and the plain value behind a QML argument.

#include "app/common/service_slot.h"
#include "app/providers/settings_cells.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

#include <QJSValue>
#include <QVariant>

namespace brisel::config_view {

// The global state once its container is built, else none.
inline GlobalState* runningState() {
    GlobalState* state = ServiceSlot<GlobalState>::get();
    return state != nullptr && state->hasContainer() ? state : nullptr;
}

inline SettingsCells* runningSettings() {
    GlobalState* state = runningState();
    return state != nullptr ? &state->container().settings() : nullptr;
}

// A value from QML with any JavaScript wrapper taken off.
inline QVariant plainValue(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QJSValue>()) return value.value<QJSValue>().toVariant();
    return value;
}

}  // namespace brisel::config_view
