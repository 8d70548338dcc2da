#pragma once

// The views' one way into the client's state: the QML singleton `Store` of
// the module "Brisel.Store" 1.0. Its constant properties are the dialog
// broker and the state cells (each cell a QObject with a read-only `value`
// property, lists as models); views read them and call invokables, never
// write a cell.

#include "app/state/dialog_broker.h"

#include <QObject>
#include <QPointer>

namespace brisel {

class GlobalState;

class Store : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::DialogBroker* dialogs READ dialogs CONSTANT)

  public:
    explicit Store(GlobalState& state, QObject* parent = nullptr);

    DialogBroker* dialogs() const;

  private:
    GlobalState& state_;
};

// Registers `store` as the singleton `Store` of "Brisel.Store" 1.0. The store
// must outlive every engine that uses it.
void registerStoreQmlType(Store* store);

}  // namespace brisel
