/*
 * Keeps an ascending vector of serial numbers as the model's rows and alters it only through
 * announced row insertions and removals. A change in the cell reaches schedule(), which starts a
 * single-shot timer; runUpdate() then takes the pending version at once or waits for the end of a
 * window frame. A new query or keyword list bypasses the timer and turns the shown rows straight
 * into the result of filtered(). Newest-first order exists only in the row arithmetic: the serials
 * are stored oldest first either way.
 */
#include "app/views/logs/live_list_model.h"

#include <QQuickWindow>

#include <algorithm>

namespace brisel {

LiveListModelBase::LiveListModelBase(bool newestFirst, QObject* parent)
    : QAbstractListModel(parent), newestFirst_(newestFirst) {
    throttle_.setSingleShot(true);
    throttle_.setInterval(std::chrono::milliseconds(300));
    connect(&throttle_, &QTimer::timeout, this, &LiveListModelBase::runUpdate);
}

int LiveListModelBase::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(serials_.size());
}

// With three serials and newest first, row 0 is position 2 and row 2 is position 0. The row must
// be in range: past the end the unsigned subtraction would wrap.
std::size_t LiveListModelBase::positionOf(int row) const {
    return newestFirst_ ? serials_.size() - 1 - static_cast<std::size_t>(row) : static_cast<std::size_t>(row);
}

// QML has no 64-bit integer, so the serial goes out as a double, exact up to 2^53.
double LiveListModelBase::serialAt(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    return static_cast<double>(serials_[positionOf(row)]);
}

QStringList LiveListModelBase::keywords() const {
    QStringList out;
    for (const auto& keyword : keywords_) out.append(QString::fromStdString(keyword));
    return out;
}

void LiveListModelBase::setQuery(const QString& query) {
    const std::string next = query.toStdString();
    if (next == query_) return;
    query_ = next;
    // Counted before the rows change, so that finishUpdate() can tell whether countChanged is due.
    const int before = rowCount();
    replaceSerials(filtered());
    finishUpdate(before);
    emit filterChanged();
}

void LiveListModelBase::setKeywords(const QStringList& keywords) {
    std::vector<std::string> next;
    // Duplicates are dropped and the first occurrence keeps its place: "a", "b", "a" equals a
    // stored "a", "b" and then emits nothing.
    for (const auto& keyword : keywords) {
        const std::string k = keyword.toStdString();
        if (std::find(next.begin(), next.end(), k) == next.end()) next.push_back(k);
    }
    if (next == keywords_) return;
    keywords_ = std::move(next);
    const int before = rowCount();
    replaceSerials(filtered());
    finishUpdate(before);
    emit filterChanged();
}

void LiveListModelBase::addKeyword(const QString& keyword) {
    QStringList next = keywords();
    if (next.contains(keyword)) return;
    next.append(keyword);
    setKeywords(next);
}

void LiveListModelBase::removeKeyword(const QString& keyword) {
    QStringList next = keywords();
    next.removeAll(keyword);
    setKeywords(next);
}

void LiveListModelBase::setAutoScrollToEnd(bool on) {
    if (on == autoScrollToEnd_) return;
    autoScrollToEnd_ = on;
    emit autoScrollToEndChanged();
}

void LiveListModelBase::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    emit viewChanged();
}

// The timer is no longer active once it has fired, so waitingForFrame_ covers the stretch up to
// the frame's end.
void LiveListModelBase::schedule() {
    // Calls while a period runs are dropped: the update reads the newest
    // version when it runs.
    if (!throttle_.isActive() && !waitingForFrame_) throttle_.start();
}

void LiveListModelBase::runUpdate() {
    QQuickWindow* window = view_ ? view_->window() : nullptr;
    // A hidden or missing window may draw no frame to wait for, so the update is applied directly.
    if (window == nullptr || !window->isExposed()) {
        takePending();
        return;
    }
    // After the frame under way, so a build never sees the list change.
    waitingForFrame_ = true;
    connect(
        window, &QQuickWindow::afterFrameEnd, this,
        [this] {
            waitingForFrame_ = false;
            takePending();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // An idle window draws nothing by itself; without this request the connection above could wait
    // indefinitely.
    window->update();
}

void LiveListModelBase::finishUpdate(int countBefore) {
    ++updates_;
    if (rowCount() != countBefore) emit countChanged();
    emit updated();
}

// Both ends are inclusive. With five rows and newest first, positions 0 to 1 are rows 3 to 4.
void LiveListModelBase::removePositions(std::size_t first, std::size_t last) {
    const int n = rowCount();
    const int firstRow = newestFirst_ ? n - 1 - static_cast<int>(last) : static_cast<int>(first);
    const int lastRow = newestFirst_ ? n - 1 - static_cast<int>(first) : static_cast<int>(last);
    beginRemoveRows({}, firstRow, lastRow);
    serials_.erase(serials_.begin() + static_cast<std::ptrdiff_t>(first),
                   serials_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    endRemoveRows();
}

void LiveListModelBase::insertAt(std::size_t position, const std::vector<std::uint64_t>& run) {
    if (run.empty()) return;
    const int n = rowCount();
    const int len = static_cast<int>(run.size());
    // With five rows and newest first, appending at position 5 inserts at row 0, and position 0
    // inserts at row 5, the bottom.
    const int firstRow = newestFirst_ ? n - static_cast<int>(position) : static_cast<int>(position);
    beginInsertRows({}, firstRow, firstRow + len - 1);
    serials_.insert(serials_.begin() + static_cast<std::ptrdiff_t>(position), run.begin(), run.end());
    endInsertRows();
}

void LiveListModelBase::dropBelow(std::uint64_t first) {
    // The index found is also the number of serials to drop: of 4, 5, 8 with `first` 6, two go.
    const auto dropped = static_cast<std::size_t>(std::lower_bound(serials_.begin(), serials_.end(), first) -
                                                  serials_.begin());
    if (dropped > 0) removePositions(0, dropped - 1);
}

void LiveListModelBase::append(const std::vector<std::uint64_t>& added) { insertAt(serials_.size(), added); }

// Both lists must ascend. Going from 1 2 3 5 to 2 4 5 removes 3, then 1, and inserts 4 at position
// 1; rows 2 and 5 are never touched.
void LiveListModelBase::replaceSerials(const std::vector<std::uint64_t>& next) {
    // Removals, from the newest back, in contiguous runs.
    std::size_t p = serials_.size();
    // Walking backwards keeps the positions still to be checked valid after each removal.
    while (p > 0) {
        --p;
        if (std::binary_search(next.begin(), next.end(), serials_[p])) continue;
        std::size_t first = p;
        while (first > 0 && !std::binary_search(next.begin(), next.end(), serials_[first - 1])) --first;
        removePositions(first, p);
        p = first;
    }
    // Insertions, each run before the shown entry that follows it.
    std::size_t shown = 0;
    // What is left is a subsequence of `next`, so a mismatch means that next[i] is missing from
    // the rows.
    std::size_t i = 0;
    while (i < next.size()) {
        if (shown < serials_.size() && serials_[shown] == next[i]) {
            ++shown;
            ++i;
            continue;
        }
        std::vector<std::uint64_t> run;
        while (i < next.size() && !(shown < serials_.size() && serials_[shown] == next[i])) {
            run.push_back(next[i]);
            ++i;
        }
        insertAt(shown, run);
        shown += run.size();
    }
}

}  // namespace brisel
