#pragma once

// What the home extras, the personal page and the shop share besides their
// rules (rules/center_rules.h): the one way a page hands an address to the
// system (QDesktopServices, which tests replace with setUrlHandler or
// setOutsideOpener), the clock the daily notice reads and the build number
// the update prompt compares.

#include "app/custom/center/rules/center_rules.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace brisel::center {

// Hands an address to the system; false when it refused.
bool openOutside(const QUrl& url);

// What openOutside hands to instead of QDesktopServices (tests: a system
// that refuses, such as one without the payment application); none
// restores the system.
void setOutsideOpener(std::function<bool(const QUrl&)> opener);

// The clock of the daily notice (tests move it across midnight); none
// restores the system clock.
void setClock(std::function<QDateTime()> clock);
QDateTime now();

// The build number compared with the release (tests); none restores this
// build's own.
void setBuildNumber(std::optional<QString> buildNumber);
QString buildNumber();

}  // namespace brisel::center
