#pragma once

// A list that keeps only its newest items (capacity 0: unbounded). State cells
// hold buffers through a shared pointer and replace them on every change
// (copy, then add), so a buffer is told apart by identity.

#include <cstddef>
#include <memory>
#include <vector>

namespace brisel {

template <class T>
class FixedList {
  public:
    explicit FixedList(std::size_t maxLength, std::vector<T> initial = {})
        : maxLength_(maxLength), list_(std::move(initial)) {
        trim();
    }

    std::size_t maxLength() const { return maxLength_; }
    // The items, oldest first.
    const std::vector<T>& list() const { return list_; }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    const T& operator[](std::size_t index) const { return list_.at(index); }

    void add(T item) {
        list_.push_back(std::move(item));
        trim();
    }
    void clear() { list_.clear(); }
    FixedList copyWith() const { return FixedList(maxLength_, list_); }

    // A new shared buffer: a copy of this one with `item` added.
    std::shared_ptr<const FixedList> copyAndAdd(T item) const {
        auto copy = std::make_shared<FixedList>(copyWith());
        copy->add(std::move(item));
        return copy;
    }

  private:
    void trim() {
        if (maxLength_ != 0 && list_.size() > maxLength_) {
            list_.erase(list_.begin(),
                        list_.begin() + static_cast<std::ptrdiff_t>(list_.size() - maxLength_));
        }
    }

    std::size_t maxLength_;
    std::vector<T> list_;
};

}  // namespace brisel
