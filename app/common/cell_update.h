#pragma once

// How an observable state cell replaces its value and when its listeners
// hear of it. Cells hold immutable values that are replaced, never changed
// in place, so a change is a value that differs by equality:
// - records, texts, sizes, enumerations, flags, lists, sets and maps: the
//   value type's own equality (lists, sets and maps are values here and
//   compare by content);
// - optional numbers: an absent value differs from any number;
// - real numbers: a NaN always counts as a change;
// - bounded buffers, held as shared pointers: a different buffer object
//   (every append makes a new buffer).

#include <QString>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace brisel {

template <class T>
bool updateShouldNotify(const T& previous, const T& next) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::isnan(previous) || std::isnan(next) || previous != next;
    } else {
        return !(previous == next);
    }
}

// Buffers and other shared objects: by identity.
template <class T>
bool updateShouldNotify(const std::shared_ptr<T>& previous, const std::shared_ptr<T>& next) {
    return previous.get() != next.get();
}

template <class T>
bool updateShouldNotify(const std::optional<T>& previous, const std::optional<T>& next) {
    if (previous.has_value() != next.has_value()) {
        return true;
    }
    return previous.has_value() && updateShouldNotify(*previous, *next);
}

// For a cell `Derived` with `const T& value() const` and `void setValue(T)`
// (which notifies): `update` assigns only a value that differs.
template <class Derived, class T>
class CellUpdateMixin {
  public:
    // Replaces the value by `builder(value)` unless that equals the current
    // value; answers whether it changed.
    template <class Builder>
    bool update(Builder&& builder) {
        auto& self = static_cast<Derived&>(*this);
        T next = std::forward<Builder>(builder)(self.value());
        if (!updateShouldNotify(self.value(), next)) {
            return false;
        }
        self.setValue(std::move(next));
        return true;
    }
};

}  // namespace brisel
