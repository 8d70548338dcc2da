#include "app/custom/center/center_support.h"

#include "app/store/global_state.h"

#include <QDesktopServices>

namespace brisel::center {

namespace {

std::function<QDateTime()>& clockSlot() {
    static std::function<QDateTime()> clock;
    return clock;
}

std::optional<QString>& buildNumberSlot() {
    static std::optional<QString> value;
    return value;
}

}  // namespace

bool openOutside(const QUrl& url) {
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

void setClock(std::function<QDateTime()> clock) { clockSlot() = std::move(clock); }

QDateTime now() { return clockSlot() ? clockSlot()() : QDateTime::currentDateTime(); }

void setBuildNumber(std::optional<QString> value) { buildNumberSlot() = std::move(value); }

QString buildNumber() {
    if (buildNumberSlot()) return *buildNumberSlot();
    return buildPackageInfo().buildNumber;
}

}  // namespace brisel::center
