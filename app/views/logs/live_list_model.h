#pragma once

// A list model over a bounded buffer cell (the logs, the requests) for the
// views that show it live. The cell's newest version is taken at most once
// per throttle period (300 ms) and, when it differs from the shown one,
// after the window's next frame; an update removes the rows of the entries
// that fell off the front and adds the new entries that pass the filter,
// never a reset. Rows are known by the serial number each entry got when it
// entered its buffer, so lines with the same time stamp stay apart.
//
// Newest-first models (the requests) show the buffer reversed: drops leave
// at the bottom and new entries come in at the top.

#include "app/state/bounded_buffer.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace brisel {

class LiveListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
    Q_PROPERTY(QStringList keywords READ keywords WRITE setKeywords NOTIFY filterChanged)
    // Whether the list follows its newest entries.
    Q_PROPERTY(
        bool autoScrollToEnd READ autoScrollToEnd WRITE setAutoScrollToEnd NOTIFY autoScrollToEndChanged)
    Q_PROPERTY(bool newestFirst READ newestFirst CONSTANT)
    // The item whose window's frames the updates wait for.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    // Updates applied so far (tests).
    Q_PROPERTY(int updates READ updates NOTIFY updated)

  public:
    LiveListModelBase(bool newestFirst, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int count() const { return rowCount(); }
    QString query() const { return QString::fromStdString(query_); }
    void setQuery(const QString& query);
    QStringList keywords() const;
    void setKeywords(const QStringList& keywords);
    bool autoScrollToEnd() const { return autoScrollToEnd_; }
    void setAutoScrollToEnd(bool on);
    bool newestFirst() const { return newestFirst_; }
    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);
    int updates() const { return updates_; }

    void setThrottle(std::chrono::milliseconds period) { throttle_.setInterval(period); }
    // Takes the newest version now, without the throttle (benchmarks).
    void takeNow() { takePending(); }
    // The serial numbers of the shown entries, oldest first.
    const std::vector<std::uint64_t>& serials() const { return serials_; }

    Q_INVOKABLE void addKeyword(const QString& keyword);
    Q_INVOKABLE void removeKeyword(const QString& keyword);
    Q_INVOKABLE void toggleAutoScroll() { setAutoScrollToEnd(!autoScrollToEnd_); }
    // The serial number of a row's entry, -1 outside the rows.
    Q_INVOKABLE double serialAt(int row) const;

  signals:
    void countChanged();
    void filterChanged();
    void autoScrollToEndChanged();
    void viewChanged();
    void updated();

  protected:
    // The buffer position (0 = oldest shown) of a row and back.
    std::size_t positionOf(int row) const;
    // Called when the cell changed: an update within the throttle period.
    void schedule();
    // Brings the rows to the pending version (same line: drop and append;
    // otherwise every row anew).
    virtual void takePending() = 0;
    // Every serial of the shown version that passes the filter, in order.
    virtual std::vector<std::uint64_t> filtered() const = 0;
    // Turns the shown rows into `next` (ascending serials) by removals and
    // insertions of runs.
    void replaceSerials(const std::vector<std::uint64_t>& next);
    // Drops the shown serials below `first`; appends newer ones.
    void dropBelow(std::uint64_t first);
    void append(const std::vector<std::uint64_t>& added);
    void finishUpdate(int countBefore);

    std::vector<std::string> keywords_;
    std::string query_;

  private:
    void runUpdate();
    void removePositions(std::size_t first, std::size_t last);
    void insertAt(std::size_t position, const std::vector<std::uint64_t>& run);

    bool newestFirst_;
    bool autoScrollToEnd_ = true;
    std::vector<std::uint64_t> serials_;
    QTimer throttle_;
    QPointer<QQuickItem> view_;
    bool waitingForFrame_ = false;
    int updates_ = 0;
};

template <class T>
class LiveListModel : public LiveListModelBase {
  public:
    using LiveListModelBase::LiveListModelBase;

    // Starts from the cell's current list at once; later versions come
    // through the throttle.
    void follow(const Cell<BufferPtr<T>>& cell) {
        pending_ = cell.value();
        shown_.reset();
        takePending();
        QObject::connect(&cell, &CellBase::changed, this, [this, &cell] {
            pending_ = cell.value();
            schedule();
        });
    }

  protected:
    virtual bool accepts(const T& item) const = 0;
    const T& item(std::uint64_t serial) const {
        return (*shown_)[static_cast<std::size_t>(serial - shown_->firstSerial())];
    }
    const T* itemAtRow(int row) const {
        if (row < 0 || row >= rowCount() || !shown_) return nullptr;
        return &item(serials()[positionOf(row)]);
    }

    void takePending() override {
        if (!pending_ || pending_ == shown_) return;
        const int before = rowCount();
        const BufferPtr<T> next = pending_;
        // Rows leave while the version that holds them is still the shown one.
        if (shown_ && shown_->sameLine(*next) && next->endSerial() >= shown_->endSerial()) {
            const std::uint64_t from = std::max(shown_->endSerial(), next->firstSerial());
            dropBelow(next->firstSerial());
            shown_ = next;
            std::vector<std::uint64_t> added;
            for (std::uint64_t s = from; s < shown_->endSerial(); ++s) {
                if (accepts(item(s))) added.push_back(s);
            }
            append(added);
        } else {
            replaceSerials({});
            shown_ = next;
            replaceSerials(filtered());
        }
        finishUpdate(before);
    }

    std::vector<std::uint64_t> filtered() const override {
        std::vector<std::uint64_t> out;
        if (!shown_) return out;
        for (std::uint64_t s = shown_->firstSerial(); s < shown_->endSerial(); ++s) {
            if (accepts(item(s))) out.push_back(s);
        }
        return out;
    }

  private:
    BufferPtr<T> pending_;
    BufferPtr<T> shown_;
};

}  // namespace brisel
