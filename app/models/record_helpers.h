#pragma once

// Helpers shared by the records: an insertion-ordered set with content
// equality, deep hashing of fields, order-insensitive equality of free-form
// JSON values, the text form (Name(field: value, ...)) and small JSON readers
// that name the key that failed.

#include "app/enum/enum_support.h"
#include "app/models/record_support.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace brisel {

// A set that keeps insertion order (written to JSON in that order) but
// compares and hashes by content. Adding a member twice keeps the first.
template <class T>
class OrderedSet {
  public:
    using const_iterator = typename std::vector<T>::const_iterator;

    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items) {
        for (const auto& item : items) {
            insert(item);
        }
    }

    bool insert(const T& value) {
        if (!index_.insert(value).second) {
            return false;
        }
        items_.push_back(value);
        return true;
    }
    bool contains(const T& value) const { return index_.count(value) != 0; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    friend bool operator==(const OrderedSet& a, const OrderedSet& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& item : a.items_) {
            if (!b.contains(item)) {
                return false;
            }
        }
        return true;
    }

  private:
    std::vector<T> items_;
    std::unordered_set<T> index_;
};

// Tolerant reading of a settings block: a missing, null or unreadable block
// gives the record's defaults instead of failing the whole document.
template <class T>
T readOrDefault(const Json* json) {
    if (json == nullptr || json->is_null()) {
        return T{};
    }
    try {
        return T::fromJson(*json);
    } catch (const std::exception&) {
        return T{};
    }
}

// Deep equality of free-form JSON where objects compare by content, whatever
// the order of their keys (ordered_json's own == is order-sensitive).
bool jsonEquals(const Json& a, const Json& b);
// A hash that agrees with jsonEquals.
std::size_t jsonHash(const Json& value);

// ---- hashing ---------------------------------------------------------------

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};
}  // namespace detail

template <class T>
std::size_t deepHash(const T& value);

template <class T>
void hashField(std::size_t& seed, const T& value) {
    const std::size_t h = deepHash(value);
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t deepHash(const T& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return jsonHash(value);
    } else if constexpr (detail::IsVector<T>::value) {
        std::size_t seed = value.size();
        for (const auto& item : value) {
            hashField(seed, item);
        }
        return seed;
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? deepHash(*value) + 1 : 0;
    } else if constexpr (detail::IsDuration<T>::value) {
        return std::hash<long long>{}(static_cast<long long>(value.count()));
    } else if constexpr (std::is_enum_v<T>) {
        return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return std::hash<T>{}(value);
    }
}

template <class... Fields>
std::size_t hashFields(const Fields&... fields) {
    std::size_t seed = 0;
    (hashField(seed, fields), ...);
    return seed;
}

// ---- text form -------------------------------------------------------------

// The text of one field value, as the record text forms show it: texts as
// they are, none as "null", lists as [a, b], sets and maps in braces.
std::string fieldText(const std::string& value);
std::string fieldText(const char* value);
std::string fieldText(bool value);
std::string fieldText(double value);
std::string fieldText(const Json& value);
std::string fieldText(std::chrono::microseconds value);

template <class T>
requires std::is_integral_v<T> std::string fieldText(T value) { return std::to_string(value); }

template <BriselEnum E>
std::string fieldText(E value) {
    return enumDebugString(value);
}

template <class T>
auto fieldText(const T& value) -> decltype(value.toString()) {
    return value.toString();
}

template <class T>
std::string fieldText(const std::optional<T>& value);
template <class T>
std::string fieldText(const std::vector<T>& value);
template <class T>
std::string fieldText(const OrderedSet<T>& value);
template <class K, class V>
std::string fieldText(const OrderedMap<K, V>& value);

template <class T>
std::string fieldText(const std::optional<T>& value) {
    return value ? fieldText(*value) : std::string("null");
}

template <class Range>
std::string joinedText(const Range& range, const char* open, const char* close) {
    std::string out = open;
    bool first = true;
    for (const auto& item : range) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += fieldText(item);
    }
    return out + close;
}

template <class T>
std::string fieldText(const std::vector<T>& value) {
    return joinedText(value, "[", "]");
}

template <class T>
std::string fieldText(const OrderedSet<T>& value) {
    return joinedText(value, "{", "}");
}

template <class K, class V>
std::string fieldText(const OrderedMap<K, V>& value) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, item] : value) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += fieldText(key) + ": " + fieldText(item);
    }
    return out + "}";
}

// Builds "Name(a: 1, b: x)".
class TextForm {
  public:
    explicit TextForm(std::string name) : text_(std::move(name) + "(") {}

    template <class T>
    TextForm& field(const char* name, const T& value) {
        if (!first_) {
            text_ += ", ";
        }
        first_ = false;
        text_ += name;
        text_ += ": ";
        text_ += fieldText(value);
        return *this;
    }
    std::string str() const { return text_ + ")"; }

  private:
    std::string text_;
    bool first_ = true;
};

// ---- JSON reading ----------------------------------------------------------

// A failed read of a record: wrong JSON type, missing required key, value
// outside its table.
class RecordReadError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Text that does not have the expected format (a date, a reply's shape).
class FormatError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Lower-cases a text, letters outside ASCII included.
std::string lowerCased(std::string_view text);

// The value under `key`, or nullptr when the key is missing or null.
const Json* jsonField(const Json& object, const char* key);
const Json& requireObject(const Json& value, const char* what);

std::string readText(const Json& value, const char* key);
bool readBool(const Json& value, const char* key);
std::int64_t readInteger(const Json& value, const char* key);

std::optional<std::string> optText(const Json& object, const char* key);
std::optional<bool> optBool(const Json& object, const char* key);
std::optional<std::int64_t> optInteger(const Json& object, const char* key);

}  // namespace brisel

template <class T>
struct std::hash<brisel::OrderedSet<T>> {
    std::size_t operator()(const brisel::OrderedSet<T>& set) const {
        // Order-insensitive: a sum of member hashes.
        std::size_t total = set.size();
        for (const auto& item : set) {
            total += brisel::deepHash(item);
        }
        return total;
    }
};
