#pragma once

// What the home extras, the personal page and the shop share besides their
// rules (rules/center_rules.h): the way a page hands an address to the
// system (the global state's hand-off, which tests give with its services),
// the clock the daily notice reads and the build number the update prompt
// compares (this build's own).

#include "app/custom/center/rules/center_rules.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

namespace brisel::center {

// Hands an address to the system through the installed global state;
// false when it refused (an outside application that is not there).
bool openOutside(const QUrl& url);

// The clock of the daily notice (tests move it across midnight); none
// restores the system clock.
void setClock(std::function<QDateTime()> clock);
QDateTime now();

// This build's number, compared with the release's.
QString buildNumber();

}  // namespace brisel::center
