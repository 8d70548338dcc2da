#pragma once

// The log of core control: lines go to the client's log (CommonPrint, "[APP] "
// prefix) at their level. Tests may watch the lines.

#include "app/enum/enum.h"

#include <QString>

#include <functional>

namespace brisel {

void coreLog(LogLevel level, const QString& text);

// Every line (without the prefix) also goes to `sink` while it is set; an
// empty function removes it.
void setCoreLogSinkForTesting(std::function<void(LogLevel, const QString&)> sink);

}  // namespace brisel
