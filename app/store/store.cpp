/*
 * Passes reads from QML straight on to the global state and keeps nothing but a reference to it,
 * so the state must outlive the store. The dialog broker can be reached at once, while each getter
 * for a cell first asks whether the container exists and gives null until it does.
 */
#include "app/store/store.h"

#include "app/store/global_state.h"

#include <QQmlEngine>

namespace brisel {

Store::Store(GlobalState& state, QObject* parent) : QObject(parent), state_(state) {}

DialogBroker* Store::dialogs() const { return &state_.dialogs(); }

// The property is CONSTANT and has no notify signal, so a binding evaluated while this is null is
// not told when the container appears.
QObject* Store::settings() const { return state_.hasContainer() ? &state_.container().settings() : nullptr; }

QObject* Store::transient() const {
    return state_.hasContainer() ? &state_.container().transient() : nullptr;
}

CellBase* Store::profiles() const { return state_.hasContainer() ? &state_.container().profiles() : nullptr; }

QAbstractListModel* Store::profilesModel() const {
    return state_.hasContainer() ? &state_.container().profiles().model() : nullptr;
}

QObject* Store::setupState() const {
    return state_.hasContainer() ? &state_.container().setupState() : nullptr;
}

QObject* Store::proxiesState() const {
    return state_.hasContainer() ? &state_.container().proxiesState() : nullptr;
}

QObject* Store::viewState() const {
    return state_.hasContainer() ? &state_.container().viewState() : nullptr;
}

QObject* Store::networkDetection() const {
    return state_.hasContainer() ? &state_.container().networkDetection() : nullptr;
}

QObject* Store::backup() const {
    return state_.hasContainer() ? &state_.container().backupAction() : nullptr;
}

void registerStoreQmlType(Store* store) {
    // QML learns the type behind Store.dialogs here but cannot create a broker itself.
    qmlRegisterUncreatableType<DialogBroker>("Brisel.Store", 1, 0, "DialogBroker",
                                             QStringLiteral("reached through Store.dialogs"));
    qmlRegisterSingletonInstance<Store>("Brisel.Store", 1, 0, "Store", store);
}

}  // namespace brisel
