#pragma once

// An immutable bounded buffer (capacity 0: unbounded) whose versions share
// their storage: `added(item)` gives a new buffer object (so cells tell the
// change by identity) without copying the items. Only the newest version of
// a line of buffers appends in place; appending to an older one copies its
// window into fresh storage and starts a new line. Storage is compacted to
// the live window once it holds twice the capacity, so an append costs O(1)
// amortised and memory stays bounded.
//
// Items carry serial numbers that go on across versions of one line; a list
// model uses them to turn a new version into "drop n oldest, append m
// newest" (see list_model.h). Versions are read on the UI thread only; hand
// workers a `list()` copy.

#include "app/common/fixed_list.h"
#include "app/state/cell.h"
#include "app/state/json_variant.h"

#include <QVariantList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace brisel {

template <class T>
class BoundedBuffer;

template <class T>
using BufferPtr = std::shared_ptr<const BoundedBuffer<T>>;

template <class T>
class BoundedBuffer {
    struct Storage {
        std::uint64_t baseSerial = 0;  // the serial of items[0]
        std::vector<T> items;
        bool sealed = false;
    };
    struct Line {};

  public:
    static BufferPtr<T> make(std::size_t capacity, std::vector<T> items = {}) {
        if (capacity != 0 && items.size() > capacity) {
            items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(capacity));
        }
        auto storage = std::make_shared<Storage>();
        const auto count = items.size();
        storage->items = std::move(items);
        return BufferPtr<T>(
            new BoundedBuffer(capacity, std::move(storage), std::make_shared<Line>(), 0, count));
    }
    static BufferPtr<T> fromFixedList(const FixedList<T>& list) {
        return make(list.maxLength(), list.list());
    }

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - first_); }
    bool empty() const { return end_ == first_; }
    // 0 is the oldest item.
    const T& operator[](std::size_t index) const {
        return storage_->items[static_cast<std::size_t>(first_ - storage_->baseSerial) + index];
    }
    // A copy of the items, oldest first.
    std::vector<T> list() const {
        const auto begin =
            storage_->items.begin() + static_cast<std::ptrdiff_t>(first_ - storage_->baseSerial);
        return std::vector<T>(begin, begin + static_cast<std::ptrdiff_t>(size()));
    }

    // This buffer with `item` appended and the oldest items beyond the
    // capacity dropped.
    BufferPtr<T> added(T item) const {
        const std::uint64_t storedEnd = storage_->baseSerial + storage_->items.size();
        if (storedEnd != end_ || storage_->sealed || view_) {
            // Not the newest version: a new line from a copy of this window.
            auto items = list();
            items.push_back(std::move(item));
            return make(capacity_, std::move(items));
        }
        std::shared_ptr<Storage> storage = storage_;
        const std::uint64_t end = end_ + 1;
        const std::uint64_t first = capacity_ != 0 && end - first_ > capacity_ ? end - capacity_ : first_;
        if (capacity_ != 0 && storage->items.size() >= 2 * std::max<std::size_t>(capacity_, 16)) {
            auto fresh = std::make_shared<Storage>();
            fresh->baseSerial = first;
            fresh->items.reserve(2 * std::max<std::size_t>(capacity_, 16));
            // Older versions still read the old storage: copy, and seal it so
            // that none of them appends there again.
            const auto from =
                storage->items.begin() + static_cast<std::ptrdiff_t>(first - storage->baseSerial);
            fresh->items.insert(fresh->items.end(), from, storage->items.end());
            storage->sealed = true;
            storage = std::move(fresh);
        }
        storage->items.push_back(std::move(item));
        return BufferPtr<T>(new BoundedBuffer(capacity_, std::move(storage), line_, first, end));
    }

    // The oldest items of this buffer up to serial `end` (for readers that
    // step through versions; appending to it starts a new line).
    BufferPtr<T> upTo(std::uint64_t end) const {
        BufferPtr<T> view(
            new BoundedBuffer(capacity_, storage_, line_, first_, std::clamp(end, first_, end_)));
        const_cast<BoundedBuffer&>(*view).view_ = true;
        return view;
    }

    // An empty buffer of the same capacity (a new line).
    BufferPtr<T> cleared() const { return make(capacity_); }

    // Serial numbers: of the oldest item, and one past the newest.
    std::uint64_t firstSerial() const { return first_; }
    std::uint64_t endSerial() const { return end_; }
    // Versions of one line share their serial numbering.
    bool sameLine(const BoundedBuffer& other) const { return line_ == other.line_; }

  private:
    BoundedBuffer(std::size_t capacity, std::shared_ptr<Storage> storage, std::shared_ptr<Line> line,
                  std::uint64_t first, std::uint64_t end)
        : capacity_(capacity),
          storage_(std::move(storage)),
          line_(std::move(line)),
          first_(first),
          end_(end) {}

    std::size_t capacity_;
    std::shared_ptr<Storage> storage_;
    std::shared_ptr<Line> line_;
    std::uint64_t first_;
    std::uint64_t end_;
    bool view_ = false;
};

template <class T>
struct VariantOf<BoundedBuffer<T>> {
    static QVariant make(const BoundedBuffer<T>& buffer) {
        QVariantList out;
        out.reserve(static_cast<qsizetype>(buffer.size()));
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            out.push_back(toVariant(buffer[i]));
        }
        return out;
    }
};

// A cell holding a bounded buffer: every append publishes a new version.
template <class T>
class BufferCell : public Cell<BufferPtr<T>> {
  public:
    BufferCell(QString name, BufferPtr<T> initial, QObject* parent = nullptr)
        : Cell<BufferPtr<T>>(std::move(name), std::move(initial), parent) {}

    void add(T item) { this->set(this->value()->added(std::move(item))); }
    // An emptied buffer of the same capacity.
    void clear() { this->set(this->value()->cleared()); }
    // An empty buffer of `capacity` (0: unbounded).
    void startOver(std::size_t capacity) { this->set(BoundedBuffer<T>::make(capacity)); }
};

}  // namespace brisel
