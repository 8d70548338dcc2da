#pragma once

// The application page's nine switches: each row shows one boolean field of
// the application settings and writes a copy with only that field changed.

#include "app/models/settings.h"
#include "app/state/cell.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <span>

namespace brisel {

struct AppSwitch {
    const char* field;  // the field's name in the settings document
    bool AppSettingProps::*member;
    const char* titleKey;
    const char* subtitleKey;
};

// `props` with the switch's field set to `value`.
AppSettingProps withSwitch(const AppSettingProps& props, const AppSwitch& row, bool value);

class AppSettingRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

  public:
    enum Role { FieldRole = Qt::UserRole + 1, TitleKeyRole, SubtitleKeyRole, ValueRole };

    // Over the running client's application settings.
    explicit AppSettingRowsModel(QObject* parent = nullptr);
    AppSettingRowsModel(Cell<AppSettingProps>& cell, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Writes the row's field; an unchanged value writes nothing.
    Q_INVOKABLE void setValue(int row, bool value);

  private:
    void attach(Cell<AppSettingProps>* cell);

    Cell<AppSettingProps>* cell_ = nullptr;
    AppSettingProps shown_;
};

}  // namespace brisel
