#pragma once

// The initialisation error screen in an engine of its own: a plain window
// with the error, its stack trace and a button that copies both.

#include "app/common/traced_error.h"

#include <QQmlApplicationEngine>

namespace brisel {

// Loads the screen for `report` into `engine` and shows its window (shown,
// raised, focused). Returns the window, or nullptr when even the screen
// cannot be made.
QObject* showInitErrorScreen(QQmlApplicationEngine& engine, const ErrorReport& report);

}  // namespace brisel
