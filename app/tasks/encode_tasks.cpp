/*
 * Joins log lines into one text, in the calling thread or on a worker that gets its own list.
 */
#include "app/tasks/encode_tasks.h"

#include "app/common/tasks/task.h"

namespace brisel {

std::string encodeLogs(const std::vector<Log>& logs) {
    std::string text;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // The line feed goes before each entry but the first, so an empty list gives an empty
        // text.
        if (i > 0) {
            text += '\n';
        }
        text += logs[i].toString();
    }
    return text;
}

QFuture<std::string> encodeLogsTask(std::vector<Log> logs) {
    return runTask([](std::vector<Log> list) { return encodeLogs(list); }, std::move(logs));
}

}  // namespace brisel
