#pragma once

// The connections list of the connections view: the core's latest list,
// filtered by the view's query and keywords, shown as the few steps that
// turn the shown rows into the new ones. An entry is known by its id: the
// rows whose ids are gone are removed (each contiguous run at once), new
// ones are inserted in runs at their place, and the rows whose figures moved
// report the roles that changed (bytes, age), neighbouring runs of them as
// one range. The model is never reset, so the current row and the scroll
// position survive every poll.
//
// A poll's steps are worked out off the UI thread (`prepare`, against the
// rows shown when the poll began, which stay untouched) and only carried
// out on it (`take`); what they replace is let go off the UI thread too.

#include "app/models/core_data.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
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

    // One shown entry. Never changed once shown: a poll that moves its
    // figures makes a new one, so a worker may read the shown rows while
    // the UI thread shows them.
    struct Row {
        TrackerInfo info;
        QString id;
        QString desc;
        QStringList chains;
        qint64 ageMinutes = 0;
        // The age and source texts are made on the UI thread when a view
        // asks for them (the language is the UI thread's, and only the rows
        // on screen are read); no other thread touches them.
        mutable std::optional<QString> age;
        mutable std::optional<QString> source;
    };
    using Rows = std::vector<std::shared_ptr<const Row>>;

    // The steps from one list of rows to the next, and afterwards what they
    // replaced.
    struct Update {
        // The rows it was prepared against, and the rows after it.
        std::shared_ptr<const Rows> before;
        std::shared_ptr<const Rows> after;
        // Runs of rows to remove, [first, last] in the numbering before,
        // from the back.
        std::vector<std::pair<int, int>> removals;
        // Runs of rows to insert, [first, last] in the numbering after,
        // from the front.
        std::vector<std::pair<int, int>> insertions;
        // Ranges of changed rows in the numbering after, with their roles.
        struct Change {
            int first = 0;
            int last = 0;
            QList<int> roles;
        };
        std::vector<Change> changes;
    };

    explicit ConnectionsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // The rows shown now, to prepare the next update against.
    std::shared_ptr<const Rows> shown() const { return shown_; }

    // The steps that show the entries of `all` that `filter` accepts (its
    // own list is not read), in their order, with ages as of `now`, in place
    // of `shown`. Runs on any thread; reads `shown` only.
    static Update prepare(std::shared_ptr<const Rows> shown, const std::vector<TrackerInfo>& all,
                          const TrackerInfosState& filter, const QDateTime& now);

    // Carries out an update prepared against the rows shown now and leaves
    // in it what it replaced, for the caller to let go (off this thread).
    // False, with nothing done, for one prepared against other rows.
    bool take(Update& update);

    // Prepares and takes at once; what it replaces is let go on a worker.
    void apply(const std::vector<TrackerInfo>& all, const TrackerInfosState& filter,
               const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The entry of a row; none outside the rows.
    std::optional<TrackerInfo> entry(int row) const;
    // The row of an id, -1 when not shown.
    Q_INVOKABLE int rowOf(const QString& id) const;

  signals:
    void countChanged();

  private:
    const QString& ageOf(const Row& row) const;
    const QString& sourceOf(const Row& row) const;

    std::shared_ptr<const Rows> shown_;
    // The rows by place as the views see them, also in the middle of an
    // update: removals and insertions move pointers only.
    std::vector<const Row*> at_;
    // The age texts by whole minutes, made anew for each update: most rows
    // share a handful of them.
    mutable std::unordered_map<qint64, QString> ages_;
};

}  // namespace brisel
