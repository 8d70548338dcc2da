/*
 * Supplies the non-template parts of the list models: the choice of rows that stay put during a
 * reorder, lookup by role name, and the count signal.
 */
#include "app/state/list_model.h"

namespace brisel {

namespace list_model_detail {

// For 2, 0, 1: 0 replaces 2 as the best run of length one, 1 extends it, and the result is indices
// 1 and 2.
std::vector<std::size_t> longestIncreasingRun(const std::vector<std::size_t>& sequence) {
    // Patience sorting: tails[k] is the index of the smallest last element of
    // an increasing run of length k + 1.
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(sequence.size(), SIZE_MAX);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        auto at =
            std::lower_bound(tails.begin(), tails.end(), sequence[i],
                             [&](std::size_t tail, std::size_t value) { return sequence[tail] < value; });
        if (at != tails.begin()) {
            previous[i] = *(at - 1);
        }
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<std::size_t> run(tails.size());
    // Follows the back links from the end of the longest run; the SIZE_MAX read after its first
    // element ends the loop unused.
    std::size_t k = tails.empty() ? SIZE_MAX : tails.back();
    for (std::size_t n = tails.size(); n > 0; --n) {
        run[n - 1] = k;
        k = previous[k];
    }
    return run;
}

}  // namespace list_model_detail

RecordListModelBase::RecordListModelBase(QHash<int, QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

RecordListModelBase::~RecordListModelBase() = default;

QVariant RecordListModelBase::get(int row, const QString& role) const {
    const int key = roles_.key(role.toUtf8(), -1);
    if (key < 0) {
        return {};
    }
    return data(index(row), key);
}

// Equal counts, as after one removal and one insertion, emit nothing.
void RecordListModelBase::countMayHaveChanged(int before) {
    if (rowCount() != before) {
        emit countChanged();
    }
}

}  // namespace brisel
