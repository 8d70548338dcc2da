#include "app/database/upgrade.h"

#include "app/database/schema.h"

namespace brisel::db {

void upgradeFromVersion1(SqliteConnection& connection) {
    connection.exec(proxyGroupsTable().createStatement());
    connection.exec(iconRecordsTable().createStatement());
}

}  // namespace brisel::db
