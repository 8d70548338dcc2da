#pragma once

// Building blocks shared by every immutable record: the JSON type, hashing,
// the copy-with-changes argument that tells "not given" from "given as none",
// tolerant number reading and an insertion-ordered map.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brisel {

// JSON whose key order is observable (every record writer).
using Json = nlohmann::ordered_json;

// A copy-with-changes argument: std::nullopt means "keep the current value".
// For a field that may itself be none (std::optional<T>), the argument is
// Given<std::optional<T>>: Given{std::nullopt} inside means "set to none".
template <class T>
using Given = std::optional<T>;

template <class T>
void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Reads a JSON number as a 64-bit integer. A fractional number is truncated
// toward zero; a text or any other kind fails.
inline std::int64_t readInt(const Json& value) {
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        const double t = std::trunc(d);
        // 2^63 is exactly representable; anything at or beyond it (or NaN,
        // or an infinity) does not fit, and converting it would be undefined.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) {
            throw std::invalid_argument("number out of range");
        }
        return static_cast<std::int64_t>(t);
    }
    throw std::invalid_argument("expected a number, got " + std::string(value.type_name()));
}

// A map that keeps insertion order (so JSON written from it keeps the order it
// was read in) but compares and hashes by content, ignoring order. Every map
// field of every record uses this type, so map equality means the same thing
// everywhere.
template <class K, class V>
class OrderedMap {
  public:
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> items) {
        for (const auto& item : items) {
            set(item.first, item.second);
        }
    }

    // Inserts or replaces; a replaced key keeps its place.
    void set(const K& key, V value) {
        const auto [it, inserted] = index_.try_emplace(key, items_.size());
        if (!inserted) {
            items_[it->second].second = std::move(value);
            return;
        }
        items_.emplace_back(key, std::move(value));
    }
    bool erase(const K& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) {
            return false;
        }
        const std::size_t at = it->second;
        index_.erase(it);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < items_.size(); ++i) {
            index_[items_[i].first] = i;
        }
        return true;
    }
    const V* find(const K& key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    bool contains(const K& key) const { return find(key) != nullptr; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void reserve(std::size_t count) {
        items_.reserve(count);
        index_.reserve(count);
    }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a.items_) {
            const V* other = b.find(key);
            if (other == nullptr || !(*other == value)) {
                return false;
            }
        }
        return true;
    }

  private:
    std::vector<value_type> items_;
    // Key -> position in items_, so look-ups stay constant-time on large maps
    // (a profile's type map holds an entry per proxy and group).
    std::unordered_map<K, std::size_t> index_;
};

}  // namespace brisel

template <class K, class V>
struct std::hash<brisel::OrderedMap<K, V>> {
    std::size_t operator()(const brisel::OrderedMap<K, V>& map) const {
        // Order-insensitive: a sum of per-entry hashes.
        std::size_t total = map.size();
        for (const auto& [key, value] : map) {
            std::size_t entry = std::hash<K>{}(key);
            brisel::hashCombine(entry, value);
            total += entry;
        }
        return total;
    }
};
