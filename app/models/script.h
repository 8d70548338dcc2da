#pragma once

// An overwrite script: the record kept in the database, and its body in the
// file scripts/<id>.js under the client's home folder.

#include "app/models/date_time.h"
#include "app/models/record.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class Script {
  public:
    std::int64_t id = 0;
    std::string label;
    DateTime lastUpdateTime;  // local time of the last save

    // A new script with a fresh id, saved now.
    static Script create(std::string label);

    // Written only (keys "id", "label", "lastUpdateTime" as ISO 8601 text).
    BRISEL_RECORD(Script, (id), (label), (lastUpdateTime))
    Json toJson() const { return writeRecord(*this); }

    // The body file: the scripts folder of the home folder, "<id>.js".
    QString path() const;
    // The whole body, or none when the file does not exist. A file that
    // cannot be read, or is not UTF-8, throws std::runtime_error.
    std::optional<std::string> content() const;
    // Writes the body atomically (a temporary file in the same folder, then a
    // rename), creating missing folders, and returns a copy saved now.
    // Throws std::runtime_error when the file cannot be written.
    Script save(const std::string& content) const;
};

// The first script with that id; none for no id or no match.
std::optional<Script> getScript(const std::vector<Script>& scripts, std::optional<std::int64_t> id);

}  // namespace brisel
