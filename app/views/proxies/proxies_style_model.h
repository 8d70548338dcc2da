#pragma once

// The proxies page's view settings (layout, member order, density, card
// size, list header icons) for the settings sheet: each value by its name,
// and a write of one field that leaves the cell alone for the current value.

#include "app/models/settings.h"
#include "app/state/cell.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class StateContainer;

// Writes `field` ("type", "sortType", "layout", "cardType", "iconStyle") of
// the style by its value's name; an unknown field or value, or the current
// value, changes nothing.
void writeProxiesStyleField(Cell<ProxiesStyleProps>& cell, const QString& field, const QString& value);

class ProxiesStyleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString styleType READ styleType NOTIFY changed)
    Q_PROPERTY(QString sortType READ sortType NOTIFY changed)
    Q_PROPERTY(QString layoutName READ layoutName NOTIFY changed)
    Q_PROPERTY(QString cardType READ cardType NOTIFY changed)
    Q_PROPERTY(QString iconStyle READ iconStyle NOTIFY changed)

  public:
    explicit ProxiesStyleModel(QObject* parent = nullptr);
    ProxiesStyleModel(StateContainer& container, QObject* parent = nullptr);

    QString styleType() const;
    QString sortType() const;
    QString layoutName() const;
    QString cardType() const;
    QString iconStyle() const;
    Q_INVOKABLE void setField(const QString& field, const QString& value);

  signals:
    void changed();

  private:
    Cell<ProxiesStyleProps>& cell_;
};

}  // namespace brisel
