#pragma once

// The connections view's state: the core's connections read every second
// while the view is shown and the application active (`ActivePolling`),
// filtered by the search text and the keyword chips into `model`; closing
// one or all through the core controller. The list empties when the core
// is not connected, so a stopped core never leaves the last list looking
// live.

#include "app/enum/enum.h"
#include "app/models/core_data.h"
#include "app/state/cell.h"
#include "app/views/connection/connections_model.h"
#include "app/widgets/polling/active_polling.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <vector>

namespace brisel {

class CoreController;

class ConnectionsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::ConnectionsModel* model READ model CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
    Q_PROPERTY(QStringList keywords READ keywords WRITE setKeywords NOTIFY filterChanged)
    // The item whose screen presence drives the polling.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
    // Polls finished so far (tests).
    Q_PROPERTY(int polls READ polls NOTIFY polled)

  public:
    struct Deps {
        // Default: the process-wide controller.
        CoreController* core = nullptr;
        // Default: the global state's core status, when there is one.
        const Cell<CoreStatus>* coreStatus = nullptr;
        std::chrono::milliseconds interval{1000};
    };

    explicit ConnectionsViewModel(QObject* parent = nullptr);
    ConnectionsViewModel(Deps deps, QObject* parent = nullptr);
    ~ConnectionsViewModel() override;

    ConnectionsModel* model() { return &model_; }
    QString query() const { return QString::fromStdString(state_.query); }
    void setQuery(const QString& query);
    QStringList keywords() const;
    void setKeywords(const QStringList& keywords);
    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);
    bool polling() const { return polling_.polling(); }
    int polls() const { return polls_; }
    ActivePolling& activePolling() { return polling_; }

    // Adds a keyword chip unless it is there already.
    Q_INVOKABLE void addKeyword(const QString& keyword);
    Q_INVOKABLE void removeKeyword(const QString& keyword);
    // Closes one connection, then reads the list again.
    Q_INVOKABLE void closeConnection(const QString& id);
    // Asks the core to close every connection without waiting, then reads
    // the list again.
    Q_INVOKABLE void closeAll();
    // The detail rows of a row's entry as it is now ({label, value}, then
    // {label, chains}).
    Q_INVOKABLE QVariantList details(int row) const;

    // The last list read from the core, unfiltered.
    const std::vector<TrackerInfo>& connections() const { return state_.trackerInfos; }
    QCoro::Task<void> refresh();

  signals:
    void filterChanged();
    void viewChanged();
    void pollingChanged();
    void polled();

  private:
    // A read of the core's list with the model's steps to it, prepared on
    // the worker that read it.
    struct Read {
        std::vector<TrackerInfo> list;
        ConnectionsModel::Update update;
    };

    // None when this process has no core controller.
    CoreController* core() const;
    QCoro::Task<> poll(ActivePolling::IsCurrent isCurrent);
    // The core's list, none after a failure (logged).
    QCoro::Task<std::optional<Read>> read();
    // Shows a read; its steps are worked out again here when the filter
    // or the list changed since they were prepared.
    void take(Read read);
    void applyList(std::vector<TrackerInfo> list);
    void applyFilter();
    bool coreConnected() const;

    Deps deps_;
    TrackerInfosState state_;
    ConnectionsModel model_;
    ActivePolling polling_;
    QPointer<QQuickItem> view_;
    int polls_ = 0;
};

}  // namespace brisel
