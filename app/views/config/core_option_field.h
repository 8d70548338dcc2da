#pragma once

// One field of one settings cell, for one row of the core settings pages.
// `field` names it ("mixed-port", "dns/listen", "app/testUrl", ...; the
// table of fields is in the source). `value` is the field's QML form (bool,
// whole number, text, a list of texts, an enumeration by its name, a map as
// [{key, value}] in order) and changes only when that field does; `write`
// replaces that one field in a copy of the cell's record and hands it to the
// cell, which drops an equal value, so an unchanged value saves nothing.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class SettingsCells;
struct CoreOptionBinding;

class CoreOptionField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    // The names of an enumeration field's values, in declaration order.
    Q_PROPERTY(QStringList choices READ choices NOTIFY fieldChanged)

  public:
    explicit CoreOptionField(QObject* parent = nullptr);
    CoreOptionField(SettingsCells* settings, const QString& field, QObject* parent = nullptr);

    QString field() const { return field_; }
    void setField(const QString& field);
    QVariant value() const { return value_; }
    QStringList choices() const;

    // Stores `value` in the field; false when it does not fit the field (a
    // text that is no whole number for a number, an unknown name) or
    // nothing changed. A whole number may come as a number or as text.
    Q_INVOKABLE bool write(const QVariant& value);

    // Puts the value's text on the clipboard (the controller's secret row).
    Q_INVOKABLE void copyValue() const;

  signals:
    void fieldChanged();
    void valueChanged();

  private:
    void refresh();

    SettingsCells* settings_;
    QString field_;
    const CoreOptionBinding* binding_ = nullptr;
    QMetaObject::Connection watch_;
    QVariant value_;
};

}  // namespace brisel
