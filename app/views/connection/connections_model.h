#pragma once

// The connections list of the connections view: the core's latest list,
// filtered by the view's query and keywords, shown as the few steps that
// turn the shown rows into the new ones. An entry is known by its id: the
// rows whose ids are gone are removed (each contiguous run at once), new
// ones are inserted in runs at their place, and a row whose figures moved
// reports only the roles that changed (bytes, age). The model is never
// reset, so the current row and the scroll position survive every poll.

#include "app/models/core_data.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace brisel {

class ConnectionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DescRole,      // "tcp://host/ip:443"
        SourceRole,    // age · process · bytes
        ChainsRole,    // list of texts
        UploadRole,    // bytes
        DownloadRole,  // bytes
        AgeRole,       // "3 minutes ago"
    };
    Q_ENUM(Role)

    explicit ConnectionsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // Shows the entries of `all` that `filter` accepts (its own list is not
    // read), in their order, with ages as of `now`.
    void apply(const std::vector<TrackerInfo>& all, const TrackerInfosState& filter,
               const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The entry of a row; none outside the rows.
    std::optional<TrackerInfo> entry(int row) const;
    // The row of an id, -1 when not shown.
    Q_INVOKABLE int rowOf(const QString& id) const;

  signals:
    void countChanged();

  private:
    // The age texts of one poll by whole minutes: the text depends on
    // nothing else, and most rows share a handful of values.
    class AgeTexts;

    struct Row {
        TrackerInfo info;
        QString id;
        QString desc;
        QString age;
        QStringList chains;
        qint64 ageMinutes = 0;
        // The source line is made when a view asks for it: a poll moves the
        // byte counts of most rows, but only the rows on screen are read.
        mutable QString source;
        mutable bool sourceStale = true;
    };
    static std::unique_ptr<Row> makeRow(const TrackerInfo& info, qint64 minutes, AgeTexts& ages);
    // Takes the new version of a shown entry; answers the roles that
    // changed (sorted).
    static QList<int> refresh(Row& row, const TrackerInfo& next, qint64 minutes, AgeTexts& ages);
    static const QString& sourceOf(const Row& row);

    // Rows by pointer: removals and insertions move pointers, not records.
    std::vector<std::unique_ptr<Row>> rows_;
};

}  // namespace brisel
