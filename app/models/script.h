#pragma once

// An overwrite script: the record kept in the database, and its body in the
// file scripts/<id>.js under the client's home folder.

#include "app/models/date_time.h"
#include "app/models/record_helpers.h"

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
    Json toJson() const;

    // The body file: the scripts folder of the home folder, "<id>.js".
    QString path() const;
    // The whole body, or none when the file does not exist. A file that
    // cannot be read, or is not UTF-8, throws std::runtime_error.
    std::optional<std::string> content() const;
    // Writes the body atomically (a temporary file in the same folder, then a
    // rename), creating missing folders, and returns a copy saved now.
    // Throws std::runtime_error when the file cannot be written.
    Script save(const std::string& content) const;

    Script copyWith(Given<std::int64_t> id = {}, Given<std::string> label = {},
                    Given<DateTime> lastUpdateTime = {}) const;

    std::string toString() const;
    friend bool operator==(const Script&, const Script&) = default;
};

// The first script with that id; none for no id or no match.
std::optional<Script> getScript(const std::vector<Script>& scripts, std::optional<std::int64_t> id);

}  // namespace brisel

template <>
struct std::hash<brisel::Script> {
    std::size_t operator()(const brisel::Script& v) const {
        return brisel::hashFields(v.id, v.label, v.lastUpdateTime);
    }
};
