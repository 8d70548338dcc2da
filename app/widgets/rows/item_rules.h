#pragma once

// Where a row sits in its group, and the decisions of the list rows.

#include "app/widgets/scopes.h"

#include <QObject>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class SheetHost;

// Row i of n: startAndEnd alone, start first, end last, middle between.
ItemPositions::Value itemPosition(int index, int count);

// QML: ListItemForm.Plain, Open, Options, Input, Toggle, Radio.
class ListItemForms : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ListItemForm)
    QML_UNCREATABLE("an enumeration")
  public:
    enum Value { Plain, Open, Options, Input, Toggle, Radio };
    Q_ENUM(Value)
};

// How an open row shows its page: 0 grows it from the row (the mobile
// view), 1 through showExtend.
int openRowMode(bool mobile);

class RowRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE int position(int index, int count) const { return itemPosition(index, count); }
    // A decorated row's divider: not for an invalid row, a dragged copy or
    // the last row of its group.
    Q_INVOKABLE bool showsDivider(int position, bool invalid, bool isProxy) const;
    // A section's header: only with a title and at least one row.
    Q_INVOKABLE bool showsHeader(const QString& title, int count) const {
        return !title.isEmpty() && count > 0;
    }
    Q_INVOKABLE int openMode(brisel::SheetHost* sheets) const;
    // Makes `item` a position provider for itself and what is below it.
    Q_INVOKABLE void setPosition(QQuickItem* item, int position) const;
};

}  // namespace brisel
