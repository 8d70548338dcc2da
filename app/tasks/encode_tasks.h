#pragma once

// Small encoding tasks run off the user-interface thread: the in-app log as
// text.

#include "app/models/core_data.h"

#include <QFuture>

#include <string>
#include <vector>

namespace brisel {

// The text form of every log line, in order, joined by line feeds (no line
// feed after the last one).
std::string encodeLogs(const std::vector<Log>& logs);
QFuture<std::string> encodeLogsTask(std::vector<Log> logs);

}  // namespace brisel
