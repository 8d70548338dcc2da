#pragma once

// The models of the logs and requests views over the global state's bounded
// lists (see live_list_model.h): logs oldest on top, requests newest on
// top. Made from QML they follow the running client's cells; tests hand
// them a cell.

#include "app/models/core_data.h"
#include "app/views/logs/live_list_model.h"

#include <QCoro/QCoroTask>

namespace brisel {

class Logs;

class LogsModel : public LiveListModel<Log> {
    Q_OBJECT
    QML_ELEMENT

  public:
    enum Role { SerialRole = Qt::UserRole + 1, PayloadRole, LevelRole, DateTimeRole, LevelColorRole };
    Q_ENUM(Role)

    explicit LogsModel(QObject* parent = nullptr);
    explicit LogsModel(const Cell<BufferPtr<Log>>& cell, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every line the log holds, offered through the save dialog; a success
    // message only when saved, a failure as a notification.
    Q_INVOKABLE void exportLogs();
    // The same, awaited: true when saved.
    QCoro::Task<bool> exportAll(Logs& logs);

  signals:
    void exported(bool saved);

  protected:
    bool accepts(const Log& log) const override;
};

class RequestsModel : public LiveListModel<TrackerInfo> {
    Q_OBJECT
    QML_ELEMENT

  public:
    enum Role { SerialRole = Qt::UserRole + 1, IdRole, DescRole, SourceRole, ChainsRole };
    Q_ENUM(Role)

    explicit RequestsModel(QObject* parent = nullptr);
    explicit RequestsModel(const Cell<BufferPtr<TrackerInfo>>& cell, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The detail rows of a row's entry.
    Q_INVOKABLE QVariantList details(int row) const;

  protected:
    bool accepts(const TrackerInfo& info) const override;
};

}  // namespace brisel
