#include "app/views/connection/connections_model.h"

#include "app/views/connection/tracker_texts.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brisel {

class ConnectionsModel::AgeTexts {
  public:
    const QString& text(qint64 minutes) {
        auto it = texts_.find(minutes);
        if (it == texts_.end()) {
            it = texts_.emplace(minutes, trackerAgeText(minutes)).first;
        }
        return it->second;
    }

  private:
    std::unordered_map<qint64, QString> texts_;
};

ConnectionsModel::ConnectionsModel(QObject* parent) : QAbstractListModel(parent) {}

int ConnectionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> ConnectionsModel::roleNames() const {
    return {{IdRole, "connectionId"}, {DescRole, "desc"},     {SourceRole, "source"},
            {ChainsRole, "chains"},   {UploadRole, "upload"}, {DownloadRole, "download"},
            {AgeRole, "age"}};
}

QVariant ConnectionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = *rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case IdRole:
            return row.id;
        case Qt::DisplayRole:
        case DescRole:
            return row.desc;
        case SourceRole:
            return sourceOf(row);
        case ChainsRole:
            return row.chains;
        case UploadRole:
            return static_cast<double>(row.info.upload);
        case DownloadRole:
            return static_cast<double>(row.info.download);
        case AgeRole:
            return row.age;
        default:
            return {};
    }
}

const QString& ConnectionsModel::sourceOf(const Row& row) {
    if (row.sourceStale) {
        row.source = trackerSourceText(row.info, row.age);
        row.sourceStale = false;
    }
    return row.source;
}

std::unique_ptr<ConnectionsModel::Row> ConnectionsModel::makeRow(const TrackerInfo& info, qint64 minutes,
                                                                 AgeTexts& ages) {
    auto row = std::make_unique<Row>();
    row->info = info;
    row->id = QString::fromStdString(info.id);
    row->desc = QString::fromStdString(info.desc());
    row->ageMinutes = minutes;
    row->age = ages.text(minutes);
    row->chains = trackerChains(info);
    return row;
}

QList<int> ConnectionsModel::refresh(Row& row, const TrackerInfo& next, qint64 minutes, AgeTexts& ages) {
    TrackerInfo& info = row.info;
    QList<int> roles;
    const bool upMoved = next.upload != info.upload;
    const bool downMoved = next.download != info.download;
    // The source line shows the age, the process and both byte counts.
    bool sourceMoved = upMoved || downMoved;
    if (upMoved) roles.append(UploadRole);
    if (downMoved) roles.append(DownloadRole);
    if (minutes != row.ageMinutes) {
        row.ageMinutes = minutes;
        const QString& age = ages.text(minutes);
        if (age != row.age) {
            row.age = age;
            roles.append(AgeRole);
            sourceMoved = true;
        }
    }
    // Most polls move only figures: the record is taken whole only when
    // something else changed.
    const bool metadataMoved = !(next.metadata == info.metadata);
    const bool chainsMoved = next.chains != info.chains;
    if (metadataMoved || chainsMoved || next.start != info.start || next.rule != info.rule ||
        next.rulePayload != info.rulePayload) {
        if (metadataMoved) {
            sourceMoved = sourceMoved || next.metadata.process != info.metadata.process ||
                          next.metadata.uid != info.metadata.uid;
            QString desc = QString::fromStdString(next.desc());
            if (desc != row.desc) {
                row.desc = std::move(desc);
                roles.append({Qt::DisplayRole, DescRole});
            }
        }
        if (chainsMoved) {
            row.chains = trackerChains(next);
            roles.append(ChainsRole);
        }
        info = next;
    } else {
        info.upload = next.upload;
        info.download = next.download;
        info.uploadSpeed = next.uploadSpeed;
        info.downloadSpeed = next.downloadSpeed;
    }
    if (sourceMoved) {
        row.sourceStale = true;
        roles.append(SourceRole);
    }
    std::sort(roles.begin(), roles.end());
    return roles;
}

void ConnectionsModel::apply(const std::vector<TrackerInfo>& all, const TrackerInfosState& filter,
                             const QDateTime& now) {
    const int before = rowCount();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Whole minutes since the start: the age text changes only with it.
    auto minutesOf = [nowMs](const TrackerInfo& info) {
        return (nowMs - info.start.millisecondsSinceEpoch()) / 60000;
    };
    AgeTexts ages;
    // What is to be shown, in order, each id once (a repeated id keeps its
    // first entry). The keys point into `all`, which outlives this call.
    std::vector<const TrackerInfo*> next;
    next.reserve(all.size());
    std::unordered_map<std::string_view, std::size_t> nextIndex;
    nextIndex.reserve(all.size());
    for (const auto& info : all) {
        if (filter.accepts(info) && nextIndex.emplace(info.id, next.size()).second) {
            next.push_back(&info);
        }
    }

    // 1. Remove the rows that are gone, and the few whose place among the
    // kept ones changed (they come back with the insertions), from the
    // back in contiguous runs.
    std::vector<bool> keep(rows_.size(), false);
    {
        std::size_t last = 0;
        bool any = false;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            auto it = nextIndex.find(rows_[i]->info.id);
            if (it == nextIndex.end() || (any && it->second < last)) {
                continue;
            }
            keep[i] = true;
            last = it->second;
            any = true;
        }
    }
    for (int row = rowCount() - 1; row >= 0;) {
        if (keep[static_cast<std::size_t>(row)]) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !keep[static_cast<std::size_t>(first - 1)]) {
            --first;
        }
        beginRemoveRows({}, first, row);
        rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    // 2. Walk the new list: kept rows are updated in place (changes gathered
    // into runs of equal roles), new ones inserted in runs.
    std::size_t shown = 0;
    int changedFirst = -1;
    QList<int> changedRoleList;
    auto flushChanged = [&](int endRow) {
        if (changedFirst >= 0) {
            emit dataChanged(index(changedFirst), index(endRow - 1), changedRoleList);
            changedFirst = -1;
        }
    };
    std::size_t i = 0;
    while (i < next.size()) {
        if (shown < rows_.size() && rows_[shown]->info.id == next[i]->id) {
            QList<int> roles = refresh(*rows_[shown], *next[i], minutesOf(*next[i]), ages);
            const int row = static_cast<int>(shown);
            if (roles.isEmpty() || roles != changedRoleList) {
                flushChanged(row);
            }
            if (!roles.isEmpty() && changedFirst < 0) {
                changedFirst = row;
                changedRoleList = std::move(roles);
            }
            ++shown;
            ++i;
            continue;
        }
        flushChanged(static_cast<int>(shown));
        // A run of new entries up to the next shown one.
        const std::string* stopId = shown < rows_.size() ? &rows_[shown]->info.id : nullptr;
        std::vector<std::unique_ptr<Row>> run;
        while (i < next.size() && !(stopId != nullptr && next[i]->id == *stopId)) {
            run.push_back(makeRow(*next[i], minutesOf(*next[i]), ages));
            ++i;
        }
        const int at = static_cast<int>(shown);
        beginInsertRows({}, at, at + static_cast<int>(run.size()) - 1);
        rows_.insert(rows_.begin() + at, std::make_move_iterator(run.begin()),
                     std::make_move_iterator(run.end()));
        endInsertRows();
        shown += run.size();
    }
    flushChanged(static_cast<int>(shown));
    if (rowCount() != before) {
        emit countChanged();
    }
}

std::optional<TrackerInfo> ConnectionsModel::entry(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(row)]->info;
}

int ConnectionsModel::rowOf(const QString& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace brisel
