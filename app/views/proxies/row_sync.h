#pragma once

// Brings the rows of a list model to a new list with the fewest change
// signals: rows whose key is gone are removed, rows that moved are moved,
// new keys are inserted, and rows that stayed but differ only report
// dataChanged. Keys must be unique within each list. A model's rows are
// never reset this way.

#include <QAbstractListModel>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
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

// `next` is taken by value: its rows are moved into the model.
template <class T, class Key, class Same>
void syncRows(std::vector<T>& rows, std::vector<T> next, Key key, Same same, const RowSignals& s) {
    // Each row's key is made once; `keys` follows `rows` through the edits.
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const T& row : rows) keys.push_back(key(row));
    std::vector<std::string> nextKeys;
    nextKeys.reserve(next.size());
    for (const T& row : next) nextKeys.push_back(key(row));
    if (keys == nextKeys) {
        // The same rows in the same order: only data can differ.
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (!same(rows[i], next[i])) {
                rows[i] = std::move(next[i]);
                s.changed(static_cast<int>(i));
            }
        }
        return;
    }
    const std::unordered_set<std::string_view> wanted(nextKeys.begin(), nextKeys.end());
    // Removals, in runs from the end.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0;) {
        if (wanted.count(keys[static_cast<std::size_t>(i)])) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.count(keys[static_cast<std::size_t>(first - 1)])) --first;
        s.beginRemove(first, i);
        rows.erase(rows.begin() + first, rows.begin() + i + 1);
        keys.erase(keys.begin() + first, keys.begin() + i + 1);
        s.endRemove();
        i = first - 1;
    }
    // Moves and insertions in the new order; consecutive new rows go in as
    // one insertion.
    const std::unordered_set<std::string> present(keys.begin(), keys.end());
    for (std::size_t i = 0; i < next.size();) {
        const std::string& k = nextKeys[i];
        if (!present.count(k)) {
            std::size_t end = i + 1;
            while (end < next.size() && !present.count(nextKeys[end])) ++end;
            s.beginInsert(static_cast<int>(i), static_cast<int>(end) - 1);
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i),
                        std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(i)),
                        std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
            keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(i),
                        nextKeys.begin() + static_cast<std::ptrdiff_t>(i),
                        nextKeys.begin() + static_cast<std::ptrdiff_t>(end));
            s.endInsert();
            i = end;
            continue;
        }
        if (keys[i] != k) {
            const auto at = std::find(keys.begin() + static_cast<std::ptrdiff_t>(i), keys.end(), k);
            const auto from = at - keys.begin();
            s.beginMove(static_cast<int>(from), static_cast<int>(i));
            T moved = std::move(rows[static_cast<std::size_t>(from)]);
            rows.erase(rows.begin() + from);
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), std::move(moved));
            keys.erase(at);
            keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(i), k);
            s.endMove();
        }
        if (!same(rows[i], next[i])) {
            rows[i] = std::move(next[i]);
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
