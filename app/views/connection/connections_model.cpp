#include "app/views/connection/connections_model.h"

#include "app/common/tasks/task.h"
#include "app/views/connection/tracker_texts.h"

#include <string>
#include <string_view>
#include <utility>

namespace brisel {

namespace {

using Row = ConnectionsModel::Row;
using Rows = ConnectionsModel::Rows;

// What moved in a shown entry, as role bits.
enum Moved : unsigned {
    kUpload = 1u << 0,
    kDownload = 1u << 1,
    kAge = 1u << 2,
    kSource = 1u << 3,  // the line of age, process and both byte counts
    kDesc = 1u << 4,
    kChains = 1u << 5,
};

// The roles of some bits, sorted.
QList<int> rolesOf(unsigned moved) {
    QList<int> roles;
    if (moved & kDesc) roles.append({Qt::DisplayRole, ConnectionsModel::DescRole});
    if (moved & kSource) roles.append(ConnectionsModel::SourceRole);
    if (moved & kChains) roles.append(ConnectionsModel::ChainsRole);
    if (moved & kUpload) roles.append(ConnectionsModel::UploadRole);
    if (moved & kDownload) roles.append(ConnectionsModel::DownloadRole);
    if (moved & kAge) roles.append(ConnectionsModel::AgeRole);
    return roles;
}

// Changed rows this close together are reported as one range: a view reads
// only the rows it shows, while every separate range costs it a round of
// its own; the rows between are reported with the range's roles.
constexpr int kChangeGap = 16;

unsigned movedIn(const Row& row, const TrackerInfo& next, qint64 minutes) {
    const TrackerInfo& info = row.info;
    unsigned moved = 0;
    if (next.upload != info.upload) moved |= kUpload | kSource;
    if (next.download != info.download) moved |= kDownload | kSource;
    if (minutes != row.ageMinutes) moved |= kAge | kSource;
    if (!(next.metadata == info.metadata)) {
        if (next.metadata.process != info.metadata.process || next.metadata.uid != info.metadata.uid) {
            moved |= kSource;
        }
        if (next.desc() != info.desc()) moved |= kDesc;
    }
    if (next.chains != info.chains) moved |= kChains;
    return moved;
}

std::shared_ptr<const Row> makeRow(const TrackerInfo& info, qint64 minutes) {
    auto row = std::make_shared<Row>();
    row->info = info;
    row->id = QString::fromStdString(info.id);
    row->desc = QString::fromStdString(info.desc());
    row->chains = trackerChains(info);
    row->ageMinutes = minutes;
    return row;
}

// The next version of a shown row; its texts are kept where they did not
// move.
std::shared_ptr<const Row> nextRow(const Row& row, const TrackerInfo& info, qint64 minutes, unsigned moved) {
    auto next = std::make_shared<Row>();
    next->info = info;
    next->id = row.id;
    next->desc = (moved & kDesc) ? QString::fromStdString(info.desc()) : row.desc;
    next->chains = (moved & kChains) ? trackerChains(info) : row.chains;
    next->ageMinutes = minutes;
    return next;
}

}  // namespace

ConnectionsModel::ConnectionsModel(QObject* parent) : QAbstractListModel(parent) {}

int ConnectionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(at_.size());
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
    const Row& row = *at_[static_cast<std::size_t>(index.row())];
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
            return ageOf(row);
        default:
            return {};
    }
}

const QString& ConnectionsModel::ageOf(const Row& row) const {
    if (!row.age) {
        auto it = ages_.find(row.ageMinutes);
        if (it == ages_.end()) {
            it = ages_.emplace(row.ageMinutes, trackerAgeText(row.ageMinutes)).first;
        }
        row.age = it->second;
    }
    return *row.age;
}

const QString& ConnectionsModel::sourceOf(const Row& row) const {
    if (!row.source) {
        row.source = trackerSourceText(row.info, ageOf(row));
    }
    return *row.source;
}

ConnectionsModel::Update ConnectionsModel::prepare(std::shared_ptr<const Rows> shown,
                                                   const std::vector<TrackerInfo>& all,
                                                   const TrackerInfosState& filter, const QDateTime& now) {
    Update update;
    update.before = std::move(shown);
    static const Rows kNone;
    const Rows& old = update.before ? *update.before : kNone;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Whole minutes since the start: the age text changes only with it.
    auto minutesOf = [nowMs](const TrackerInfo& info) {
        return (nowMs - info.start.millisecondsSinceEpoch()) / 60000;
    };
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

    // 1. The rows that stay: those still listed, less the few whose place
    // among the kept ones changed (they come back with the insertions). The
    // others go, from the back in contiguous runs.
    std::vector<const std::shared_ptr<const Row>*> kept;
    kept.reserve(old.size());
    std::vector<bool> keep(old.size(), false);
    {
        std::size_t last = 0;
        bool any = false;
        for (std::size_t i = 0; i < old.size(); ++i) {
            auto it = nextIndex.find(old[i]->info.id);
            if (it == nextIndex.end() || (any && it->second < last)) {
                continue;
            }
            keep[i] = true;
            kept.push_back(&old[i]);
            last = it->second;
            any = true;
        }
    }
    for (int row = static_cast<int>(old.size()) - 1; row >= 0;) {
        if (keep[static_cast<std::size_t>(row)]) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !keep[static_cast<std::size_t>(first - 1)]) {
            --first;
        }
        update.removals.emplace_back(first, row);
        row = first - 1;
    }

    // 2. The rows after, in order: a kept row as it was or in its next
    // version, new ones in runs; changed rows gathered into ranges.
    auto after = std::make_shared<Rows>();
    after->reserve(next.size());
    std::size_t k = 0;
    unsigned rangeMoved = 0;
    int rangeFirst = -1;
    int rangeLast = -1;
    auto flushRange = [&] {
        if (rangeFirst >= 0) {
            update.changes.push_back({rangeFirst, rangeLast, rolesOf(rangeMoved)});
        }
        rangeFirst = -1;
        rangeMoved = 0;
    };
    for (std::size_t i = 0; i < next.size(); ++i) {
        const TrackerInfo& info = *next[i];
        const qint64 minutes = minutesOf(info);
        const int at = static_cast<int>(i);
        if (k < kept.size() && (*kept[k])->info.id == info.id) {
            const std::shared_ptr<const Row>& row = *kept[k++];
            const unsigned moved = movedIn(*row, info, minutes);
            if (moved == 0 && info == row->info) {
                after->push_back(row);
                continue;
            }
            // Figures not shown (the speeds) move too: the row is taken anew
            // even when no role changed.
            after->push_back(nextRow(*row, info, minutes, moved));
            if (moved != 0) {
                if (rangeFirst >= 0 && at - rangeLast > kChangeGap) flushRange();
                if (rangeFirst < 0) rangeFirst = at;
                rangeLast = at;
                rangeMoved |= moved;
            }
            continue;
        }
        if (!update.insertions.empty() && update.insertions.back().second == at - 1) {
            update.insertions.back().second = at;
        } else {
            update.insertions.emplace_back(at, at);
        }
        after->push_back(makeRow(info, minutes));
    }
    flushRange();
    update.after = std::move(after);
    return update;
}

bool ConnectionsModel::take(Update& update) {
    if (update.before != shown_ || !update.after) {
        return false;
    }
    const int before = rowCount();
    ages_.clear();
    for (const auto& [first, last] : update.removals) {
        beginRemoveRows({}, first, last);
        at_.erase(at_.begin() + first, at_.begin() + last + 1);
        endRemoveRows();
    }
    const Rows& after = *update.after;
    for (const auto& [first, last] : update.insertions) {
        beginInsertRows({}, first, last);
        at_.insert(at_.begin() + first, static_cast<std::size_t>(last - first + 1), nullptr);
        for (int row = first; row <= last; ++row) {
            at_[static_cast<std::size_t>(row)] = after[static_cast<std::size_t>(row)].get();
        }
        endInsertRows();
    }
    // Every place now holds its entry; the kept ones in their next version.
    for (std::size_t row = 0; row < after.size(); ++row) {
        at_[row] = after[row].get();
    }
    // What was shown stays in the update (twice) for the caller to let go.
    std::swap(shown_, update.after);
    for (const auto& change : update.changes) {
        emit dataChanged(index(change.first), index(change.last), change.roles);
    }
    if (rowCount() != before) {
        emit countChanged();
    }
    return true;
}

void ConnectionsModel::apply(const std::vector<TrackerInfo>& all, const TrackerInfosState& filter,
                             const QDateTime& now) {
    Update update = prepare(shown_, all, filter, now);
    take(update);
    dropOnWorker(std::move(update));
}

std::optional<TrackerInfo> ConnectionsModel::entry(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return at_[static_cast<std::size_t>(row)]->info;
}

int ConnectionsModel::rowOf(const QString& id) const {
    for (std::size_t i = 0; i < at_.size(); ++i) {
        if (at_[i]->id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace brisel
