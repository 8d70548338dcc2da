#pragma once

// The dashboard page's state: the shown cards from the saved list (those
// offered on this platform, in saved order), the cards that can be added,
// the edit flag, and the saves of the edit mode. Every change made while
// editing is written at once into the application settings through its
// cell; an empty arrangement is never written.

#include "app/enum/enum.h"
#include "app/models/settings.h"
#include "app/state/cell.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brisel {

class DashboardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each card as {name, card (component name), columns, rows}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList addable READ addable NOTIFY cardsChanged)
    Q_PROPERTY(QStringList cardNames READ cardNames NOTIFY cardsChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)

  public:
    explicit DashboardViewModel(QObject* parent = nullptr);
    // Over a given settings cell (tests); default the global state's.
    explicit DashboardViewModel(Cell<AppSettingProps>* settings, QObject* parent = nullptr);

    QVariantList cards() const;
    QVariantList addable() const;
    QStringList cardNames() const;
    bool editing() const { return editing_; }
    const std::vector<DashboardWidget>& shown() const { return shown_; }

    Q_INVOKABLE int columnsFor(double width) const;
    Q_INVOKABLE double widgetHeight(int rows, double unit, double spacing) const;

    Q_INVOKABLE void enterEdit();
    // Saves the order shown (card names); an empty one is not saved.
    Q_INVOKABLE void save(const QStringList& names);
    // Save, then leave the edit mode (the save button and back).
    Q_INVOKABLE void saveAndExit(const QStringList& names);
    // Appends a card from the add sheet and saves; nothing outside edit mode.
    Q_INVOKABLE void add(const QString& name);

  signals:
    void cardsChanged();
    void editingChanged();

  private:
    void read();
    static QVariantMap cardOf(DashboardWidget widget);

    Cell<AppSettingProps>* settings_ = nullptr;
    std::vector<DashboardWidget> shown_;
    bool editing_ = false;
};

}  // namespace brisel
