#pragma once

// The lines page's view model over its node-selection notifier (made with
// the page, gone with it): the node rows, the mode tabs, the two busy
// pulses (running only while the notifier is busy and the page is shown),
// the mode-hint dialog and the notifier's messages and close effect.

#include "app/custom/pages/account_pages.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brisel {

class NodeRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    // FlagNameRole: the country the flag stands for (its prefix in the flag
    // table), the flag's accessible name; empty for the brand icon.
    enum Role {
        NameRole = Qt::UserRole + 1,
        FlagRole,
        SelectedRole,
        DelayTextRole,
        DelayColorRole,
        FlagNameRole
    };

    struct Row {
        QString name;
        QString flag;
        bool selected = false;
        QString delayText;
        QColor delayColor;
        friend bool operator==(const Row&, const Row&) = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }

  private:
    std::vector<Row> rows_;
};

class LinesPageModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::NodeRowsModel* nodes READ nodes CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool delayTesting READ delayTesting NOTIFY changed)
    Q_PROPERTY(bool autoSelect READ autoSelect NOTIFY changed)
    Q_PROPERTY(bool globalMode READ globalMode NOTIFY changed)
    // Whether the page is on screen and on top; the pulses run only then.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(bool refreshPulse READ refreshPulse NOTIFY changed)
    Q_PROPERTY(bool speedPulse READ speedPulse NOTIFY changed)
    Q_PROPERTY(bool modeHintOpen READ modeHintOpen NOTIFY changed)
    // The mode cell, whose change lays the tabs out again.
    Q_PROPERTY(QList<QObject*> watch READ watch WRITE setWatch NOTIFY changed)

  public:
    static constexpr int kCloseDelayMs = 250;

    explicit LinesPageModel(QObject* parent = nullptr);

    NodeRowsModel* nodes() { return &nodes_; }
    NodeSelection* selection() const { return selection_; }
    bool refreshing() const;
    bool delayTesting() const;
    bool autoSelect() const;
    bool globalMode() const { return globalMode_; }
    bool shown() const { return shown_; }
    void setShown(bool shown);
    bool refreshPulse() const { return shown_ && refreshing(); }
    bool speedPulse() const { return shown_ && delayTesting(); }
    bool modeHintOpen() const { return modeHintOpen_; }
    QList<QObject*> watch() const { return watch_; }
    void setWatch(const QList<QObject*>& cells);

    Q_INVOKABLE void setGlobalMode(bool global);
    Q_INVOKABLE void refreshNodes();
    Q_INVOKABLE void delayTest();
    Q_INVOKABLE void selectNode(const QString& name);
    Q_INVOKABLE void selectAutoMode();
    Q_INVOKABLE void showModeHint();
    Q_INVOKABLE void closeModeHint();
    Q_INVOKABLE void refresh();

  signals:
    void changed();

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private:
    NodeRowsModel nodes_;
    bool previewRefreshing_ = false;
    bool previewAuto_ = false;
    QPointer<NodeSelection> selection_;
    QList<QObject*> watch_;
    QList<QMetaObject::Connection> watchConnections_;
    bool globalMode_ = false;
    bool shown_ = true;
    bool modeHintOpen_ = false;
};

}  // namespace brisel
