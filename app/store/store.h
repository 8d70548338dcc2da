#pragma once

// The views' one way into the client's state: the QML singleton `Store` of
// the module "Brisel.Store" 1.0. Its constant properties are the dialog
// broker and the state cells (each cell a QObject with a read-only `value`
// property, lists as models); views read them and call invokables, never
// write a cell.

#include "app/state/cell.h"
#include "app/state/dialog_broker.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>

namespace brisel {

class GlobalState;

class Store : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::DialogBroker* dialogs READ dialogs CONSTANT)
    // The cells exist once start-up has built the container, before any view
    // loads; read earlier they are null.
    Q_PROPERTY(QObject* settings READ settings CONSTANT)
    Q_PROPERTY(QObject* transient READ transient CONSTANT)
    Q_PROPERTY(brisel::CellBase* profiles READ profiles CONSTANT)
    Q_PROPERTY(QAbstractListModel* profilesModel READ profilesModel CONSTANT)
    // The derived cells: the setup road's, the proxies view's, the views'.
    Q_PROPERTY(QObject* setupState READ setupState CONSTANT)
    Q_PROPERTY(QObject* proxiesState READ proxiesState CONSTANT)
    Q_PROPERTY(QObject* viewState READ viewState CONSTANT)
    // The public address for the dashboard's network card (isLoading, ip,
    // countryCode) and the backup action (progress, 0 to 1).
    Q_PROPERTY(QObject* networkDetection READ networkDetection CONSTANT)
    Q_PROPERTY(QObject* backup READ backup CONSTANT)

  public:
    explicit Store(GlobalState& state, QObject* parent = nullptr);

    DialogBroker* dialogs() const;
    // The settings cells (appSetting, windowSetting, ..., config).
    QObject* settings() const;
    // The transient cells, their families and models.
    QObject* transient() const;
    CellBase* profiles() const;
    QAbstractListModel* profilesModel() const;
    QObject* setupState() const;
    QObject* proxiesState() const;
    QObject* viewState() const;
    QObject* networkDetection() const;
    QObject* backup() const;

  private:
    GlobalState& state_;
};

// Registers `store` as the singleton `Store` of "Brisel.Store" 1.0. The store
// must outlive every engine that uses it.
void registerStoreQmlType(Store* store);

}  // namespace brisel
