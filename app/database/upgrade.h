#pragma once

#include "app/database/sqlite_connection.h"

namespace brisel::db {

// The steps from a version-1 file to the current layout, run inside the
// caller's transaction: create the newer tables, give every rule link a fresh
// order key, and move rules from their one-text form to separate columns.
void upgradeFromVersion1(SqliteConnection& connection);

}  // namespace brisel::db
