#include "app/custom/center/center_support.h"

#include "app/store/global_state.h"

#include <QDesktopServices>

namespace brisel::center {

namespace {

std::function<QDateTime()>& clockSlot() {
    static std::function<QDateTime()> clock;
    return clock;
}

std::function<bool(const QUrl&)>& openerSlot() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

std::optional<QString>& buildNumberSlot() {
    static std::optional<QString> value;
    return value;
}

}  // namespace

bool openOutside(const QUrl& url) {
    if (!url.isValid()) return false;
    if (openerSlot()) return openerSlot()(url);
    return QDesktopServices::openUrl(url);
}

void setOutsideOpener(std::function<bool(const QUrl&)> opener) { openerSlot() = std::move(opener); }

void setClock(std::function<QDateTime()> clock) { clockSlot() = std::move(clock); }

QDateTime now() { return clockSlot() ? clockSlot()() : QDateTime::currentDateTime(); }

void setBuildNumber(std::optional<QString> value) { buildNumberSlot() = std::move(value); }

QString buildNumber() {
    if (buildNumberSlot()) return *buildNumberSlot();
    return buildPackageInfo().buildNumber;
}

}  // namespace brisel::center
