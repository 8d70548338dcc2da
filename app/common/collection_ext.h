#pragma once

// Helpers on sequences, lists, maps and sets. The sequence helpers work on any
// iterable and return std::vector; the list helpers keep the list's own type.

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

struct IterableExt {
    // The items with `separator` between each two neighbours.
    template <class Range, class T = RangeValue<Range>>
    static std::vector<T> separated(const Range& items, const T& separator) {
        std::vector<T> out;
        bool first = true;
        for (const auto& item : items) {
            if (!first) {
                out.push_back(separator);
            }
            out.push_back(item);
            first = false;
        }
        return out;
    }

    // Consecutive runs of `size` items, the last one shorter.
    template <class Range, class T = RangeValue<Range>>
    static std::vector<std::vector<T>> chunks(const Range& items, std::size_t size) {
        if (size == 0) {
            throw std::invalid_argument("chunk size must be positive");
        }
        std::vector<std::vector<T>> out;
        for (const auto& item : items) {
            if (out.empty() || out.back().size() == size) {
                out.emplace_back();
                out.back().reserve(size);
            }
            out.back().push_back(item);
        }
        return out;
    }

    // Exactly `count` items: the first `count` of the sequence, then
    // `filler(i)` for each missing position i.
    template <class Range, class Filler, class T = RangeValue<Range>>
    static std::vector<T> fill(const Range& items, std::size_t count, Filler filler) {
        std::vector<T> out;
        out.reserve(count);
        for (const auto& item : items) {
            if (out.size() == count) {
                break;
            }
            out.push_back(item);
        }
        for (std::size_t i = out.size(); i < count; ++i) {
            out.push_back(filler(i));
        }
        return out;
    }
};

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

struct MapExt {
    // Stores `compute()` under `key` when it is missing (or, for a map of
    // optional values, holds none); answers the value under the key.
    template <class Map, class Key, class Compute>
    static auto& updateCacheValue(Map& map, const Key& key, Compute compute) {
        auto found = map.find(key);
        if (found == map.end()) {
            found = map.insert({key, compute()}).first;
        } else if constexpr (requires { found->second.has_value(); }) {
            if (!found->second.has_value()) {
                found->second = compute();
            }
        }
        return found->second;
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
