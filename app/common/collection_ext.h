#pragma once

// Helpers on lists and sets. The list helpers keep the list's own type.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace brisel {

template <class Range>
using RangeValue = std::remove_cvref_t<decltype(*std::begin(std::declval<Range&>()))>;

struct ListExt {
    // Drops items from the front until `maxLength` remain (0: no limit).
    template <class List>
    static void truncate(List& list, std::size_t maxLength) {
        if (maxLength != 0 && static_cast<std::size_t>(list.size()) > maxLength) {
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - maxLength));
        }
    }

    // A copy in which the first element passing `test` is replaced by `item`,
    // or with `item` put in front when none passes.
    template <class List, class T, class Test>
    static List copyAndPut(const List& list, const T& item, Test test) {
        List copy = list;
        const auto found = std::find_if(copy.begin(), copy.end(), test);
        if (found != copy.end()) {
            *found = item;
        } else {
            copy.insert(copy.begin(), item);
        }
        return copy;
    }

    // A copy with the element at `oldIndex` moved to `newIndex` (an index into
    // the list after the removal).
    template <class List>
    static List copyAndReorder(const List& list, std::size_t oldIndex, std::size_t newIndex) {
        if (oldIndex >= static_cast<std::size_t>(list.size()) ||
            newIndex >= static_cast<std::size_t>(list.size())) {
            throw std::out_of_range("reorder index out of range");
        }
        List copy = list;
        auto item = std::move(copy[oldIndex]);
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(oldIndex));
        copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(newIndex), std::move(item));
        return copy;
    }

    // Consecutive slices of 50 elements, the last one shorter.
    template <class List>
    static std::vector<List> batch(const List& list, std::size_t size = 50) {
        std::vector<List> out;
        for (std::size_t start = 0; start < static_cast<std::size_t>(list.size()); start += size) {
            const std::size_t end = std::min(start + size, static_cast<std::size_t>(list.size()));
            out.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(start),
                             list.begin() + static_cast<std::ptrdiff_t>(end));
        }
        return out;
    }

    // The last element, or a value-initialised one (a zero sample) when empty.
    template <class List, class T = RangeValue<List>>
    static T safeLast(const List& list) {
        return list.empty() ? T{} : *std::prev(list.end());
    }
};

struct SetExt {
    // Removes the value when present, else adds it.
    template <class Set, class T>
    static void addOrRemove(Set& set, const T& value) {
        const auto found = set.find(value);
        if (found != set.end()) {
            set.erase(found);
        } else {
            set.insert(value);
        }
    }
};

}  // namespace brisel
