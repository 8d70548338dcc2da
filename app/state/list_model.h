#pragma once

// List models over cells, for views: one role per field of the record, named
// after the field's JSON key, its data the field's JSON in QML form.
//
// `RecordListModel<Record, Key>` follows a list of records keyed by id. A new
// list is applied as the few steps that turn the old one into it: removals
// (each contiguous run one remove), moves of the records that left the
// longest run kept in order (one move each), insertions (each contiguous run
// one insert) and data changes for records whose fields differ (naming the
// roles of those fields). A single put, delete or move is therefore one
// insert, remove, move or change; the model is never reset. Lists whose keys
// repeat cannot be matched and are applied as one remove and one insert.
//
// `BufferModel<T>` follows a bounded buffer (bounded_buffer.h): a new
// version of the same line is "remove the dropped oldest rows, insert the
// appended newest rows"; another line (cleared, replaced) is a remove of
// every row and an insert of every row. The model holds the buffer version
// itself, never a copy of its items.
//
//   RecordListModel<Profile, std::int64_t> model([](const Profile& p) { return p.id; });
//   model.follow(profilesCell);               // applies every published change
//   model.follow(scriptsAsyncCell);           // no rows until it has data
//   BufferModel<Log> logs; logs.follow(logsCell);

#include "app/models/record.h"
#include "app/state/async_cell.h"
#include "app/state/bounded_buffer.h"
#include "app/state/cell.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brisel {

namespace list_model_detail {

constexpr int kFirstRole = Qt::UserRole + 1;

template <ListedRecord R>
QHash<int, QByteArray> rolesOf() {
    QHash<int, QByteArray> roles;
    int role = kFirstRole;
    forEachField<R>([&](const auto& f) { roles.insert(role++, QByteArray(f.key)); });
    return roles;
}

template <ListedRecord R>
QVariant roleData(const R& record, int role) {
    QVariant out;
    int index = kFirstRole;
    forEachField<R>([&](const auto& f) {
        if (index++ == role) {
            out = jsonToVariant(f.write(record.*f.member));
        }
    });
    return out;
}

// The roles whose fields differ between two versions of a record.
template <ListedRecord R>
QList<int> changedRoles(const R& a, const R& b) {
    QList<int> roles;
    int index = kFirstRole;
    forEachField<R>([&](const auto& f) {
        if (!deepEquals(a.*f.member, b.*f.member)) {
            roles.push_back(index);
        }
        ++index;
    });
    return roles;
}

// Indices (into `sequence`) of one longest strictly increasing subsequence.
std::vector<std::size_t> longestIncreasingRun(const std::vector<std::size_t>& sequence);

}  // namespace list_model_detail

// The type-erased side: what QML sees.
class RecordListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecordListModel)
    QML_UNCREATABLE("list models are made by the state container")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    explicit RecordListModelBase(QHash<int, QByteArray> roles, QObject* parent = nullptr);
    ~RecordListModelBase() override;

    int count() const { return rowCount(); }
    QHash<int, QByteArray> roleNames() const override { return roles_; }
    // The row's value of the role named `role`, for QML code outside a
    // delegate.
    Q_INVOKABLE QVariant get(int row, const QString& role) const;

  signals:
    void countChanged();

  protected:
    // Wraps a change of the row count.
    void countMayHaveChanged(int before);

  private:
    QHash<int, QByteArray> roles_;
};

template <ListedRecord Record, class Key>
class RecordListModel : public RecordListModelBase {
  public:
    using KeyOf = std::function<Key(const Record&)>;

    explicit RecordListModel(KeyOf keyOf, QObject* parent = nullptr)
        : RecordListModelBase(list_model_detail::rolesOf<Record>(), parent), keyOf_(std::move(keyOf)) {}

    // Applies `read()` now and after every change of `cell`.
    void follow(const CellBase& cell, std::function<const std::vector<Record>&()> read) {
        disconnect(following_);
        apply(read());
        following_ =
            connect(&cell, &CellBase::changed, this, [this, read = std::move(read)] { apply(read()); });
    }
    template <class C>
    void follow(const C& cell) {
        follow(cell, [&cell]() -> const std::vector<Record>& { return cell.value(); });
    }
    // An asynchronous list: its data, or no rows while it has none.
    void follow(const AsyncCell<std::vector<Record>>& cell) {
        follow(cell, [this, &cell]() -> const std::vector<Record>& {
            return cell.value().data ? *cell.value().data : none_;
        });
    }

    const std::vector<Record>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
            return {};
        }
        return list_model_detail::roleData(rows_[static_cast<std::size_t>(index.row())], role);
    }

    // Turns the shown list into `next` step by step.
    void apply(const std::vector<Record>& next) {
        const int before = rowCount();
        std::unordered_map<Key, std::size_t> nextIndex;
        nextIndex.reserve(next.size());
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (!nextIndex.emplace(keyOf_(next[i]), i).second) {
                replaceAll(next);
                countMayHaveChanged(before);
                return;
            }
        }
        std::unordered_map<Key, std::size_t> shownIndex;
        shownIndex.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!shownIndex.emplace(keyOf_(rows_[i]), i).second) {
                replaceAll(next);
                countMayHaveChanged(before);
                return;
            }
        }
        removeGone(nextIndex);
        placeAndInsert(next);
        changeData(next);
        countMayHaveChanged(before);
    }

  private:
    void replaceAll(const std::vector<Record>& next) {
        if (!rows_.empty()) {
            beginRemoveRows({}, 0, rowCount() - 1);
            rows_.clear();
            endRemoveRows();
        }
        if (!next.empty()) {
            beginInsertRows({}, 0, static_cast<int>(next.size()) - 1);
            rows_ = next;
            endInsertRows();
        }
    }

    // Removes the rows whose keys `next` lacks, each contiguous run at once,
    // from the back so that indices stay valid.
    void removeGone(const std::unordered_map<Key, std::size_t>& nextIndex) {
        int row = rowCount() - 1;
        while (row >= 0) {
            if (nextIndex.count(keyOf_(rows_[static_cast<std::size_t>(row)])) != 0) {
                --row;
                continue;
            }
            int first = row;
            while (first > 0 && nextIndex.count(keyOf_(rows_[static_cast<std::size_t>(first - 1)])) == 0) {
                --first;
            }
            beginRemoveRows({}, first, row);
            rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
            endRemoveRows();
            row = first - 1;
        }
    }

    // With only kept records shown: moves the records outside the longest
    // run that is already in order, and inserts the new ones, each right
    // after its predecessor in `next`.
    void placeAndInsert(const std::vector<Record>& next) {
        std::unordered_map<Key, std::size_t> shownIndex;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            shownIndex.emplace(keyOf_(rows_[i]), i);
        }
        // Records of `next` that are shown, with their shown positions.
        std::vector<std::size_t> positions;
        std::vector<std::size_t> nextOfPosition;
        for (std::size_t i = 0; i < next.size(); ++i) {
            auto it = shownIndex.find(keyOf_(next[i]));
            if (it != shownIndex.end()) {
                positions.push_back(it->second);
                nextOfPosition.push_back(i);
            }
        }
        std::vector<bool> stays(next.size(), false);
        for (std::size_t k : list_model_detail::longestIncreasingRun(positions)) {
            stays[nextOfPosition[k]] = true;
        }
        // Where each shown key is now; kept in step with every move.
        std::vector<Key> order;
        order.reserve(next.size());
        for (const auto& row : rows_) {
            order.push_back(keyOf_(row));
        }
        auto rowOf = [&](const Key& key) {
            return static_cast<int>(std::find(order.begin(), order.end(), key) - order.begin());
        };
        int after = -1;  // the row of next[i - 1]
        std::size_t i = 0;
        while (i < next.size()) {
            const Key key = keyOf_(next[i]);
            if (shownIndex.count(key) == 0) {
                // A run of new records goes in at once.
                std::size_t end = i + 1;
                while (end < next.size() && shownIndex.count(keyOf_(next[end])) == 0) {
                    ++end;
                }
                const int at = after + 1;
                beginInsertRows({}, at, at + static_cast<int>(end - i) - 1);
                rows_.insert(rows_.begin() + at, next.begin() + static_cast<std::ptrdiff_t>(i),
                             next.begin() + static_cast<std::ptrdiff_t>(end));
                for (std::size_t k = i; k < end; ++k) {
                    order.insert(order.begin() + at + static_cast<std::ptrdiff_t>(k - i), keyOf_(next[k]));
                }
                endInsertRows();
                after = at + static_cast<int>(end - i) - 1;
                i = end;
                continue;
            }
            int from = stays[i] ? -1 : rowOf(key);
            if (from >= 0 && from != after + 1) {
                const int to = from < after + 1 ? after : after + 1;
                beginMoveRows({}, from, from, {}, after + 1);
                Record moved = std::move(rows_[static_cast<std::size_t>(from)]);
                rows_.erase(rows_.begin() + from);
                rows_.insert(rows_.begin() + to, std::move(moved));
                Key movedKey = order[static_cast<std::size_t>(from)];
                order.erase(order.begin() + from);
                order.insert(order.begin() + to, std::move(movedKey));
                endMoveRows();
                after = to;
            } else if (after + 1 < static_cast<int>(order.size()) &&
                       order[static_cast<std::size_t>(after + 1)] == key) {
                ++after;  // already in place: the usual case
            } else {
                after = rowOf(key);
            }
            ++i;
        }
    }

    // Replaces records whose fields changed, naming the changed roles.
    void changeData(const std::vector<Record>& next) {
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (rows_[i] == next[i]) {
                continue;
            }
            const QList<int> roles = list_model_detail::changedRoles(rows_[i], next[i]);
            rows_[i] = next[i];
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at, roles);
        }
    }

    KeyOf keyOf_;
    std::vector<Record> rows_;
    const std::vector<Record> none_;
    QMetaObject::Connection following_;
};

template <ListedRecord T>
class BufferModel : public RecordListModelBase {
  public:
    explicit BufferModel(QObject* parent = nullptr)
        : RecordListModelBase(list_model_detail::rolesOf<T>(), parent) {}

    // Applies the cell's buffer now and after every change.
    template <class C>
    void follow(const C& cell) {
        disconnect(following_);
        apply(cell.value());
        following_ = connect(&cell, &CellBase::changed, this, [this, &cell] { apply(cell.value()); });
    }

    const BufferPtr<T>& buffer() const { return buffer_; }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !buffer_ ? 0 : static_cast<int>(buffer_->size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
            return {};
        }
        return list_model_detail::roleData((*buffer_)[static_cast<std::size_t>(index.row())], role);
    }

    void apply(BufferPtr<T> next) {
        const int before = rowCount();
        if (buffer_ && next && buffer_->sameLine(*next) && next->firstSerial() >= buffer_->firstSerial() &&
            next->endSerial() >= buffer_->endSerial() && next->firstSerial() <= buffer_->endSerial()) {
            const auto dropped = static_cast<int>(next->firstSerial() - buffer_->firstSerial());
            const auto added = static_cast<int>(next->endSerial() - buffer_->endSerial());
            if (dropped > 0) {
                beginRemoveRows({}, 0, dropped - 1);
                // The rows that stay read the same items in `next`.
                buffer_ = next->upTo(buffer_->endSerial());
                endRemoveRows();
            }
            if (added > 0) {
                beginInsertRows({}, rowCount(), rowCount() + added - 1);
                buffer_ = next;
                endInsertRows();
            }
            buffer_ = std::move(next);  // the same items when nothing was added
        } else {
            if (before > 0) {
                beginRemoveRows({}, 0, before - 1);
                buffer_.reset();
                endRemoveRows();
            }
            const int size = next ? static_cast<int>(next->size()) : 0;
            if (size > 0) {
                beginInsertRows({}, 0, size - 1);
            }
            buffer_ = std::move(next);
            if (size > 0) {
                endInsertRows();
            }
        }
        countMayHaveChanged(before);
    }

  private:
    BufferPtr<T> buffer_;
    QMetaObject::Connection following_;
};

}  // namespace brisel
