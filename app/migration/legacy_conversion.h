#pragma once

// The conversion of settings stored by the legacy format (data version 0):
// legacy keys move to their current names, and the scripts, rules and
// profiles the document held become records with fresh ids, their files
// copied to the new names.
//
// Safety: legacy ids must be plain (ASCII letters, digits, "-", "_"), else
// the conversion fails naming the entry; every path read or written is
// checked to lie inside its folder (the source and target folders given),
// so nothing outside them is ever touched.

#include "app/models/task_inputs.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace brisel {

class LegacyConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Legacy id -> new id, shared by scripts, rules and profiles.
using LegacyIdTable = std::map<std::string, std::int64_t>;

struct LegacyConversion {
    MigrationData data;
    // Every id given out, the ones passed in included.
    LegacyIdTable ids;
};

// True when the map is legacy: its "proxiesStyle" is present and not null.
bool isLegacySettings(const Json& map);
// The stored WebDAV password text of a settings map ("davProps", else the
// legacy "dav"), when it is a non-empty text.
std::optional<std::string> storedDavPassword(const Json& map);

// The conversion itself, on the calling thread. `ids` are reused for the
// legacy ids they hold (a retried migration keeps its ids).
LegacyConversion convertLegacySettings(Json settings, const QString& sourceFolder,
                                       const QString& targetFolder, LegacyIdTable ids = {});
// The same on a background worker with copied arguments.
QFuture<LegacyConversion> legacyConversionTask(Json settings, QString sourceFolder, QString targetFolder,
                                               LegacyIdTable ids = {});

}  // namespace brisel
