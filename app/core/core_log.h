#pragma once

// The log of core control: lines go to the client's log (CommonPrint, "[APP] "
// prefix) at their level. Tests may watch the lines.

#include "app/enum/enum.h"

#include <QString>

#include <functional>

namespace brisel {

void coreLog(LogLevel level, const QString& text);

// While it lives, every line of the core log (without the prefix) also goes
// to its function. A newer watcher hides an older one until it goes.
class CoreLogWatcher {
  public:
    explicit CoreLogWatcher(std::function<void(LogLevel, const QString&)> watch);
    ~CoreLogWatcher();

    CoreLogWatcher(const CoreLogWatcher&) = delete;
    CoreLogWatcher& operator=(const CoreLogWatcher&) = delete;

  private:
    friend void coreLog(LogLevel level, const QString& text);

    std::function<void(LogLevel, const QString&)> watch_;
    CoreLogWatcher* previous_ = nullptr;
};

}  // namespace brisel
