/*
 * Gives each window host a function that answers, each time it is called, whether the view counts
 * as mobile. Replacing a host first takes the function away from the old one, then installs one on
 * the new host, then signals the change. Setting the same host again does nothing.
 */
#include "app/application/state_bridge.h"

#include "app/common/service_slot.h"
#include "app/store/global_state.h"

namespace brisel {

bool isMobileViewNow(const GlobalState* state, double hostWidth) {
    if (state != nullptr && state->hasContainer()) {
        TransientCells& cells = state->container().transient();
        if (cells.viewSize.value().width > 0) {
            return cells.isMobileView.value();
        }
    }
    return hostWidth <= kMobileMaxWidth;
}

StateBridge::StateBridge(QObject* parent) : QObject(parent) {}

void StateBridge::setSheets(SheetHost* sheets) {
    if (sheets == sheets_) return;
    if (sheets_) sheets_->setMobileReader({});
    sheets_ = sheets;
    if (sheets) {
        // The lambda holds the host through a QPointer, so a call made after the host is destroyed
        // passes width 0 instead of reading a dead object.
        sheets->setMobileReader([host = QPointer<SheetHost>(sheets)] {
            return isMobileViewNow(ServiceSlot<GlobalState>::get(), host ? host->viewWidth() : 0);
        });
    }
    emit sheetsChanged();
}

void StateBridge::setNavigator(Navigator* navigator) {
    if (navigator == navigator_) return;
    if (navigator_) navigator_->setMobileReader({});
    navigator_ = navigator;
    if (navigator) {
        navigator->setMobileReader([nav = QPointer<Navigator>(navigator)] {
            return isMobileViewNow(ServiceSlot<GlobalState>::get(), nav ? nav->viewWidth() : 0);
        });
    }
    emit navigatorChanged();
}

}  // namespace brisel
