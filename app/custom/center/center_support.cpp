/*
 * Forwards address hand-offs and the build number, and holds one replaceable clock for the
 * process.
 */
#include "app/custom/center/center_support.h"

#include "app/store/global_state.h"

namespace brisel::center {

namespace {

// A local static exists from the first call on, whatever the initialisation order.
std::function<QDateTime()>& clockSlot() {
    static std::function<QDateTime()> clock;
    return clock;
}

}  // namespace

bool openOutside(const QUrl& url) { return GlobalState::instance().openOutside(url); }

void setClock(std::function<QDateTime()> clock) { clockSlot() = std::move(clock); }

QDateTime now() { return clockSlot() ? clockSlot()() : QDateTime::currentDateTime(); }

QString buildNumber() { return buildPackageInfo().buildNumber; }

}  // namespace brisel::center
