#include "app/views/connection/connections_model.h"

#include "app/views/connection/tracker_texts.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

namespace brisel {

namespace {
qint64 elapsedMinutes(const TrackerInfo& info, const QDateTime& now);
}  // namespace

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
            return row.source;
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

ConnectionsModel::Row ConnectionsModel::makeRow(const TrackerInfo& info, const QDateTime& now) {
    Row row;
    row.info = info;
    row.id = QString::fromStdString(info.id);
    row.desc = QString::fromStdString(info.desc());
    row.age = trackerAgeText(info, now);
    row.source = trackerSourceText(info, row.age);
    row.chains = trackerChains(info);
    row.ageMinutes = elapsedMinutes(info, now);
    return row;
}

namespace {

// Whole minutes since the start: the age text changes only with it.
qint64 elapsedMinutes(const TrackerInfo& info, const QDateTime& now) {
    return (now.toMSecsSinceEpoch() - info.start.millisecondsSinceEpoch()) / 60000;
}

}  // namespace

QList<int> ConnectionsModel::refresh(Row& row, const TrackerInfo& next, const QDateTime& now) {
    QList<int> roles;
    const qint64 minutes = elapsedMinutes(next, now);
    const bool ageMoved = minutes != row.ageMinutes || next.start != row.info.start;
    const bool bytesMoved = next.upload != row.info.upload || next.download != row.info.download;
    const bool chainsMoved = next.chains != row.info.chains;
    const bool metadataMoved = !(next.metadata == row.info.metadata);
    if (!ageMoved && !bytesMoved && !chainsMoved && !metadataMoved && next.rule == row.info.rule &&
        next.rulePayload == row.info.rulePayload) {
        return roles;
    }
    if (bytesMoved) {
        if (next.upload != row.info.upload) roles.append(UploadRole);
        if (next.download != row.info.download) roles.append(DownloadRole);
    }
    row.info = next;
    if (ageMoved) {
        row.ageMinutes = minutes;
        QString age = trackerAgeText(next, now);
        if (age != row.age) {
            row.age = std::move(age);
            roles.append(AgeRole);
        }
    }
    if (metadataMoved) {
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
    QString source = trackerSourceText(next, row.age);
    if (source != row.source) {
        row.source = std::move(source);
        roles.append(SourceRole);
    }
    std::sort(roles.begin(), roles.end());
    return roles;
}

void ConnectionsModel::apply(const std::vector<TrackerInfo>& all, const TrackerInfosState& filter,
                             const QDateTime& now) {
    const int before = rowCount();
    // What is to be shown, in order, each id once (a repeated id keeps its
    // first entry).
    std::vector<const TrackerInfo*> next;
    next.reserve(all.size());
    std::unordered_map<std::string, std::size_t> nextIndex;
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
            QList<int> roles = refresh(*rows_[shown], *next[i], now);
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
        const std::string stopId = shown < rows_.size() ? rows_[shown]->info.id : std::string();
        std::vector<std::unique_ptr<Row>> run;
        while (i < next.size() && !(shown < rows_.size() && next[i]->id == stopId)) {
            run.push_back(std::make_unique<Row>(makeRow(*next[i], now)));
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
