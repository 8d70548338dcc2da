#include "app/core/core_log.h"

#include "app/common/common_print.h"

namespace brisel {

namespace {
std::function<void(LogLevel, const QString&)>& sink() {
    static std::function<void(LogLevel, const QString&)> instance;
    return instance;
}
}  // namespace

void coreLog(LogLevel level, const QString& text) {
    if (auto& s = sink()) {
        s(level, text);
    }
    commonPrint().log(text, level);
}

void setCoreLogSinkForTesting(std::function<void(LogLevel, const QString&)> s) { sink() = std::move(s); }

}  // namespace brisel
