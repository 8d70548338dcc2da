/*
 * Hands each line to the current watcher, if it has a function, before the client's log. Watchers
 * form a chain: a new one keeps the previous one and passes it back on destruction.
 */
#include "app/core/core_log.h"

#include "app/common/common_print.h"
#include "app/common/service_slot.h"

namespace brisel {

CoreLogWatcher::CoreLogWatcher(std::function<void(LogLevel, const QString&)> watch)
    : watch_(std::move(watch)), previous_(ServiceSlot<CoreLogWatcher>::exchange(this)) {}

CoreLogWatcher::~CoreLogWatcher() { ServiceSlot<CoreLogWatcher>::restore(this, previous_); }

void coreLog(LogLevel level, const QString& text) {
    if (const CoreLogWatcher* watcher = ServiceSlot<CoreLogWatcher>::get(); watcher && watcher->watch_) {
        watcher->watch_(level, text);
    }
    commonPrint().log(text, level);
}

}  // namespace brisel
