#pragma once

// Brings the rows of a list model to a new list with the fewest change
// signals: rows whose key is gone are removed, rows that moved are moved,
// new keys are inserted, and rows that stayed but differ only report
// dataChanged. Keys must be unique within each list. A model's rows are
// never reset this way.

#include <QAbstractListModel>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace brisel::proxies {

// The model's protected signalling, handed in by the model.
struct RowSignals {
    std::function<void(int first, int last)> beginRemove, beginInsert;
    std::function<void()> endRemove, endInsert;
    std::function<void(int from, int to)> beginMove;
    std::function<void()> endMove;
    std::function<void(int row)> changed;
};

template <class T, class Key, class Same>
void syncRows(std::vector<T>& rows, const std::vector<T>& next, Key key, Same same, const RowSignals& s) {
    std::unordered_set<std::string> wanted;
    wanted.reserve(next.size());
    for (const T& row : next) wanted.insert(key(row));
    // Removals, in runs from the end.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0;) {
        if (wanted.count(key(rows[static_cast<std::size_t>(i)]))) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.count(key(rows[static_cast<std::size_t>(first - 1)]))) --first;
        s.beginRemove(first, i);
        rows.erase(rows.begin() + first, rows.begin() + i + 1);
        s.endRemove();
        i = first - 1;
    }
    // Moves and insertions in the new order; consecutive new rows go in as
    // one insertion.
    std::unordered_set<std::string> present;
    present.reserve(rows.size());
    for (const T& row : rows) present.insert(key(row));
    for (std::size_t i = 0; i < next.size();) {
        const std::string k = key(next[i]);
        if (!present.count(k)) {
            std::size_t end = i + 1;
            while (end < next.size() && !present.count(key(next[end]))) ++end;
            s.beginInsert(static_cast<int>(i), static_cast<int>(end) - 1);
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i),
                        next.begin() + static_cast<std::ptrdiff_t>(i),
                        next.begin() + static_cast<std::ptrdiff_t>(end));
            s.endInsert();
            i = end;
            continue;
        }
        if (key(rows[i]) != k) {
            auto at = std::find_if(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end(),
                                   [&](const T& row) { return key(row) == k; });
            const int from = static_cast<int>(at - rows.begin());
            s.beginMove(from, static_cast<int>(i));
            T moved = std::move(*at);
            rows.erase(at);
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), std::move(moved));
            s.endMove();
        }
        if (!same(rows[i], next[i])) {
            rows[i] = next[i];
            s.changed(static_cast<int>(i));
        }
        ++i;
    }
}

// A list model that brings its rows up to date through syncRows.
class SyncedListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

  protected:
    // `changed` reports a row that stayed with new data.
    RowSignals rowSignals(std::function<void(int)> changed) {
        RowSignals s;
        s.beginRemove = [this](int first, int last) { beginRemoveRows({}, first, last); };
        s.endRemove = [this] { endRemoveRows(); };
        s.beginInsert = [this](int first, int last) { beginInsertRows({}, first, last); };
        s.endInsert = [this] { endInsertRows(); };
        s.beginMove = [this](int from, int to) { beginMoveRows({}, from, from, {}, to); };
        s.endMove = [this] { endMoveRows(); };
        s.changed = std::move(changed);
        return s;
    }
    // dataChanged over every row for `roles`; nothing without rows.
    void allChanged(int rows, const QList<int>& roles) {
        if (rows > 0) emit dataChanged(index(0), index(rows - 1), roles);
    }
};

}  // namespace brisel::proxies
