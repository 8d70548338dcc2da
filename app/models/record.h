#pragma once

// One declaration of a record's fields, walked by generic code.
//
// A record declares its members as usual and then lists them once:
//
//   class Delay {
//     public:
//       std::string name;
//       std::optional<std::int64_t> value;
//       BRISEL_JSON_RECORD(Delay, (name, "name", required), (value))
//   };
//
// Each entry is (member[, "json key"[, codec]]): the key defaults to the
// member's name, the codec to the one of the member's type (JsonCodec<T>).
// BRISEL_RECORD_FIELDS gives the record `fields()` (the list), `Changes`
// (every field as Given<T>, so a nullable field tells "not given" from
// "given as none") with `copyWith(changes)`, and field-by-field equality;
// BRISEL_RECORD adds the text form `toString()`, BRISEL_JSON_RECORD also
// `fromJson` and `toJson`; every listed record has a std::hash. Readers take a
// missing or null key as the field's default unless the codec says otherwise
// (`required`, or a codec with its own `missing(key)`); writers write every
// field in list order.

#include "app/models/date_time.h"
#include "app/models/record_helpers.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace brisel {

// ---- codecs ----------------------------------------------------------------

// The codec of the member's own type.
struct AutoCodec {};

template <class T, class = void>
struct JsonCodec;

namespace detail {

[[noreturn]] inline void failField(const char* key, const std::string& what) {
    throw RecordReadError(std::string("\"") + key + "\": " + what);
}

inline void appendField(Json& object, const char* key, Json value) {
    // Keys of one record are distinct: append without searching.
    object.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}
}  // namespace detail

template <>
struct JsonCodec<bool> {
    static bool read(const Json& value, const char* key) { return readBool(value, key); }
    static Json write(bool value) { return value; }
};

template <>
struct JsonCodec<std::string> {
    static std::string read(const Json& value, const char* key) { return readText(value, key); }
    static Json write(const std::string& value) { return value; }
};

template <>
struct JsonCodec<std::int64_t> {
    static std::int64_t read(const Json& value, const char* key) { return readInteger(value, key); }
    static Json write(std::int64_t value) { return value; }
};

template <>
struct JsonCodec<int> {
    static int read(const Json& value, const char* key) { return static_cast<int>(readInteger(value, key)); }
    static Json write(int value) { return value; }
};

template <>
struct JsonCodec<double> {
    static double read(const Json& value, const char* key) {
        if (!value.is_number()) {
            detail::failField(key, std::string("expected a number, got ") + value.type_name());
        }
        return value.get<double>();
    }
    static Json write(double value) { return value; }
};

template <>
struct JsonCodec<Json> {
    static Json read(const Json& value, const char*) { return value; }
    static Json write(const Json& value) { return value; }
};

template <>
struct JsonCodec<DateTime> {
    static DateTime read(const Json& value, const char* key) {
        const std::string text = readText(value, key);
        try {
            return DateTime::parse(text);
        } catch (const std::invalid_argument& e) {
            detail::failField(key, e.what());
        }
    }
    static Json write(const DateTime& value) { return value.toIso8601(); }
};

template <class R, class P>
struct JsonCodec<std::chrono::duration<R, P>> {
    using Duration = std::chrono::duration<R, P>;
    static Duration read(const Json& value, const char* key) { return Duration(readInteger(value, key)); }
    static Json write(Duration value) { return static_cast<std::int64_t>(value.count()); }
};

// An enumeration by its text (the word the core or the document uses).
template <BriselEnum E>
struct JsonCodec<E> {
    static E read(const Json& value, const char* key) {
        const std::string text = readText(value, key);
        if (auto parsed = enumFromText<E>(text)) {
            return *parsed;
        }
        detail::failField(key, "\"" + text + "\" is not a " + std::string(EnumTraits<E>::typeName));
    }
    static Json write(E value) { return std::string(enumText(value)); }
};

template <class T>
struct JsonCodec<std::optional<T>> {
    static std::optional<T> read(const Json& value, const char* key) {
        if (value.is_null()) {
            return std::nullopt;
        }
        return JsonCodec<T>::read(value, key);
    }
    static Json write(const std::optional<T>& value) {
        return value ? JsonCodec<T>::write(*value) : Json(nullptr);
    }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static std::vector<T> read(const Json& value, const char* key) {
        if (!value.is_array()) {
            detail::failField(key, std::string("expected an array, got ") + value.type_name());
        }
        std::vector<T> out;
        out.reserve(value.size());
        for (const auto& item : value) {
            out.push_back(JsonCodec<T>::read(item, key));
        }
        return out;
    }
    static Json write(const std::vector<T>& value) {
        Json out = Json::array();
        for (const auto& item : value) {
            out.push_back(JsonCodec<T>::write(item));
        }
        return out;
    }
};

template <class T>
struct JsonCodec<OrderedSet<T>> {
    static OrderedSet<T> read(const Json& value, const char* key) {
        OrderedSet<T> out;
        for (auto& item : JsonCodec<std::vector<T>>::read(value, key)) {
            out.insert(item);
        }
        return out;
    }
    static Json write(const OrderedSet<T>& value) {
        Json out = Json::array();
        for (const auto& item : value) {
            out.push_back(JsonCodec<T>::write(item));
        }
        return out;
    }
};

template <class V>
struct JsonCodec<OrderedMap<std::string, V>> {
    static OrderedMap<std::string, V> read(const Json& value, const char* key) {
        if (!value.is_object()) {
            detail::failField(key, std::string("expected an object, got ") + value.type_name());
        }
        OrderedMap<std::string, V> out;
        out.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            out.set(it.key(), JsonCodec<V>::read(it.value(), key));
        }
        return out;
    }
    static Json write(const OrderedMap<std::string, V>& value) {
        Json out = Json::object();
        for (const auto& [name, item] : value) {
            detail::appendField(out, name.c_str(), JsonCodec<V>::write(item));
        }
        return out;
    }
};

// A record with its own reader and writer.
template <class T>
struct JsonCodec<T, std::void_t<decltype(T::fromJson(std::declval<const Json&>())),
                                decltype(std::declval<const T&>().toJson())>> {
    static T read(const Json& value, const char*) { return T::fromJson(value); }
    static Json write(const T& value) { return value.toJson(); }
};

// Reading and writing a T through a codec: AutoCodec is T's own, a codec
// may be generic (read<T>/write<T>) or fixed to one type.
template <class T, class Codec>
T codecRead(const Codec& codec, const Json& value, const char* key) {
    if constexpr (std::is_same_v<Codec, AutoCodec>) {
        return JsonCodec<T>::read(value, key);
    } else if constexpr (requires { codec.template read<T>(value, key); }) {
        return codec.template read<T>(value, key);
    } else {
        return codec.read(value, key);
    }
}

template <class T, class Codec>
Json codecWrite(const Codec& codec, const T& value) {
    if constexpr (std::is_same_v<Codec, AutoCodec>) {
        return JsonCodec<T>::write(value);
    } else if constexpr (requires { codec.template write<T>(value); }) {
        return codec.template write<T>(value);
    } else {
        return codec.write(value);
    }
}

// An enumeration by its declared name where its written text differs.
struct ByName {
    template <BriselEnum E>
    E read(const Json& value, const char* key) const {
        const std::string text = readText(value, key);
        if (auto parsed = enumFromName<E>(text)) {
            return *parsed;
        }
        detail::failField(key, "\"" + text + "\" is not a " + std::string(EnumTraits<E>::typeName));
    }
    template <BriselEnum E>
    Json write(E value) const {
        return std::string(enumName(value));
    }
};
inline constexpr ByName byName{};

// A field whose key must be present (and not null).
template <class Inner = AutoCodec>
struct Required {
    Inner inner{};
    template <class T>
    T read(const Json& value, const char* key) const {
        return codecRead<T>(inner, value, key);
    }
    template <class T>
    Json write(const T& value) const {
        return codecWrite<T>(inner, value);
    }
    [[noreturn]] void missing(const char* key) const {
        throw RecordReadError(std::string("missing required key \"") + key + "\"");
    }
};
inline constexpr Required<> required{};

// An enumeration whose unknown text reads as `fallback`.
template <BriselEnum E>
struct EnumOr {
    E fallback;
    template <class T>
    E read(const Json& value, const char* key) const {
        return enumFromTextOr(readText(value, key), fallback);
    }
    template <class T>
    Json write(E value) const {
        return JsonCodec<E>::write(value);
    }
};
template <BriselEnum E>
constexpr EnumOr<E> enumOr(E fallback) {
    return {fallback};
}

// A block that must be an object but falls back to its defaults as a whole
// when it fails to read.
struct Tolerant {
    template <class T>
    T read(const Json& value, const char* key) const {
        requireObject(value, key);
        try {
            return JsonCodec<T>::read(value, key);
        } catch (const std::exception&) {
            return T{};
        }
    }
    template <class T>
    Json write(const T& value) const {
        return JsonCodec<T>::write(value);
    }
};
inline constexpr Tolerant tolerant{};

// An optional field that a missing key leaves empty, whatever the record's
// default.
struct NoneWhenMissing {
    template <class T>
    T read(const Json& value, const char* key) const {
        return JsonCodec<T>::read(value, key);
    }
    template <class T>
    Json write(const T& value) const {
        return JsonCodec<T>::write(value);
    }
    std::nullopt_t missing(const char*) const { return std::nullopt; }
};
inline constexpr NoneWhenMissing noneWhenMissing{};

// A codec made of a reader `T(const Json&, const char* key)`, a writer
// `Json(const T&)` and, optionally, what a missing key gives.
template <class Read, class Write>
struct Custom {
    Read reader;
    Write writer;
    template <class T>
    T read(const Json& value, const char* key) const {
        return reader(value, key);
    }
    template <class T>
    Json write(const T& value) const {
        return writer(value);
    }
};
template <class Read, class Write>
constexpr Custom<Read, Write> custom(Read read, Write write) {
    return {read, write};
}

template <class Read, class Write, class Missing>
struct CustomWithMissing : Custom<Read, Write> {
    Missing onMissing;
    auto missing(const char* key) const { return onMissing(key); }
};
template <class Read, class Write, class Missing>
constexpr CustomWithMissing<Read, Write, Missing> custom(Read read, Write write, Missing missing) {
    return {{read, write}, missing};
}

// ---- fields ----------------------------------------------------------------

template <class R, class M, class Codec>
struct RecordField {
    using Record = R;
    using Member = M;
    const char* name;  // the member's name, for the text form
    const char* key;   // the JSON key
    M R::*member;
    Codec codec;

    M read(const Json& value) const { return codecRead<M>(codec, value, key); }
    Json write(const M& value) const { return codecWrite<M>(codec, value); }
};

template <class R, class M>
constexpr RecordField<R, M, AutoCodec> recordField(const char* name, M R::*member) {
    return {name, name, member, {}};
}
template <class R, class M>
constexpr RecordField<R, M, AutoCodec> recordField(const char* name, M R::*member, const char* key) {
    return {name, key, member, {}};
}
template <class R, class M, class Codec>
constexpr RecordField<R, M, Codec> recordField(const char* name, M R::*member, const char* key, Codec codec) {
    return {name, key, member, codec};
}

template <class R>
concept ListedRecord = requires {
    R::fields();
};

template <class R, class F>
constexpr void forEachField(F&& visit) {
    std::apply([&](const auto&... fields) { (visit(fields), ...); }, R::fields());
}

// Reads every listed field of `json` (an object) into a default record.
template <ListedRecord R>
R readRecord(const Json& json, const char* what) {
    requireObject(json, what);
    R record;
    forEachField<R>([&](const auto& f) {
        if (const Json* value = jsonField(json, f.key)) {
            record.*f.member = f.read(*value);
        } else if constexpr (requires { f.codec.missing(f.key); }) {
            if constexpr (std::is_void_v<decltype(f.codec.missing(f.key))>) {
                f.codec.missing(f.key);
            } else {
                record.*f.member = f.codec.missing(f.key);
            }
        }
    });
    return record;
}

template <ListedRecord R>
Json writeRecord(const R& record) {
    Json json = Json::object();
    forEachField<R>([&](const auto& f) { detail::appendField(json, f.key, f.write(record.*f.member)); });
    return json;
}

// Deep equality of one field: free-form JSON (also inside an optional or as
// the values of a map) by content, whatever its key order; the rest by ==.
template <class T>
bool deepEquals(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, Json>) {
        return jsonEquals(a, b);
    } else if constexpr (detail::IsOptional<T>::value) {
        return a.has_value() == b.has_value() && (!a || deepEquals(*a, *b));
    } else if constexpr (std::is_same_v<T, OrderedMap<std::string, Json>>) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a) {
            const Json* other = b.find(key);
            if (other == nullptr || !jsonEquals(value, *other)) {
                return false;
            }
        }
        return true;
    } else {
        return a == b;
    }
}

template <ListedRecord R>
bool recordEquals(const R& a, const R& b) {
    return std::apply([&](const auto&... f) { return (deepEquals(a.*f.member, b.*f.member) && ...); },
                      R::fields());
}

template <ListedRecord R>
std::string recordText(const R& record, std::string name) {
    TextForm form(std::move(name));
    forEachField<R>([&](const auto& f) { form.field(f.name, record.*f.member); });
    return form.str();
}

template <ListedRecord R>
std::size_t recordHash(const R& record) {
    std::size_t seed = 0;
    forEachField<R>([&](const auto& f) { hashField(seed, record.*f.member); });
    return seed;
}

}  // namespace brisel

template <brisel::ListedRecord R>
struct std::hash<R> {
    std::size_t operator()(const R& record) const { return brisel::recordHash(record); }
};

// ---- the declaration macros ---------------------------------------------------

#define BRISEL_RECORD_PARENS ()
#define BRISEL_RECORD_EXPAND(...) \
    BRISEL_RECORD_EXPAND3(BRISEL_RECORD_EXPAND3(BRISEL_RECORD_EXPAND3(BRISEL_RECORD_EXPAND3(__VA_ARGS__))))
#define BRISEL_RECORD_EXPAND3(...) \
    BRISEL_RECORD_EXPAND2(BRISEL_RECORD_EXPAND2(BRISEL_RECORD_EXPAND2(BRISEL_RECORD_EXPAND2(__VA_ARGS__))))
#define BRISEL_RECORD_EXPAND2(...) \
    BRISEL_RECORD_EXPAND1(BRISEL_RECORD_EXPAND1(BRISEL_RECORD_EXPAND1(BRISEL_RECORD_EXPAND1(__VA_ARGS__))))
#define BRISEL_RECORD_EXPAND1(...) __VA_ARGS__

// BRISEL_RECORD_EACH(m, R, (a...), (b...)) gives m(R, a...) m(R, b...).
#define BRISEL_RECORD_EACH(m, R, ...) \
    __VA_OPT__(BRISEL_RECORD_EXPAND(BRISEL_RECORD_EACH_STEP(m, R, __VA_ARGS__)))
#define BRISEL_RECORD_EACH_STEP(m, R, entry, ...)        \
    BRISEL_RECORD_CALL(m, R, BRISEL_RECORD_UNWRAP entry) \
    __VA_OPT__(BRISEL_RECORD_EACH_AGAIN BRISEL_RECORD_PARENS(m, R, __VA_ARGS__))
#define BRISEL_RECORD_EACH_AGAIN() BRISEL_RECORD_EACH_STEP
#define BRISEL_RECORD_UNWRAP(...) __VA_ARGS__
#define BRISEL_RECORD_CALL(m, ...) m(__VA_ARGS__)

// BRISEL_RECORD_LIST(m, R, (a...), (b...)) gives m(R, a...), m(R, b...).
#define BRISEL_RECORD_LIST(m, R, entry, ...) \
    BRISEL_RECORD_EXPAND(BRISEL_RECORD_LIST_STEP(m, R, entry __VA_OPT__(, ) __VA_ARGS__))
#define BRISEL_RECORD_LIST_STEP(m, R, entry, ...)        \
    BRISEL_RECORD_CALL(m, R, BRISEL_RECORD_UNWRAP entry) \
    __VA_OPT__(, BRISEL_RECORD_LIST_AGAIN BRISEL_RECORD_PARENS(m, R, __VA_ARGS__))
#define BRISEL_RECORD_LIST_AGAIN() BRISEL_RECORD_LIST_STEP

#define BRISEL_RECORD_CHANGE(R, member, ...) ::brisel::Given<decltype(R::member)> member{};
#define BRISEL_RECORD_APPLY(R, member, ...) \
    if (changes.member) {                   \
        record.member = *changes.member;    \
    }
#define BRISEL_RECORD_FIELD(R, member, ...) \
    ::brisel::recordField(#member, &R::member __VA_OPT__(, ) __VA_ARGS__)

#define BRISEL_RECORD_FIELDS(R, ...)                                                     \
    static constexpr auto fields() {                                                     \
        return std::make_tuple(BRISEL_RECORD_LIST(BRISEL_RECORD_FIELD, R, __VA_ARGS__)); \
    }                                                                                    \
    struct Changes {                                                                     \
        BRISEL_RECORD_EACH(BRISEL_RECORD_CHANGE, R, __VA_ARGS__)                         \
    };                                                                                   \
    R copyWith(const Changes& changes) const {                                           \
        R record = *this;                                                                \
        BRISEL_RECORD_EACH(BRISEL_RECORD_APPLY, R, __VA_ARGS__)                          \
        return record;                                                                   \
    }                                                                                    \
    R copyWith() const { return *this; }                                                 \
    friend bool operator==(const R& left, const R& right) { return ::brisel::recordEquals(left, right); }

// The same with the text form "R(field: value, ...)".
#define BRISEL_RECORD(R, ...)            \
    BRISEL_RECORD_FIELDS(R, __VA_ARGS__) \
    std::string toString() const { return ::brisel::recordText(*this, #R); }

#define BRISEL_JSON_RECORD(R, ...)                                                              \
    BRISEL_RECORD(R, __VA_ARGS__)                                                               \
    static R fromJson(const ::brisel::Json& json) { return ::brisel::readRecord<R>(json, #R); } \
    ::brisel::Json toJson() const { return ::brisel::writeRecord(*this); }

// The same, where a null value reads as the default record.
#define BRISEL_NULLABLE_JSON_RECORD(R, ...)                              \
    BRISEL_RECORD(R, __VA_ARGS__)                                        \
    static R fromJson(const ::brisel::Json& json) {                      \
        return json.is_null() ? R{} : ::brisel::readRecord<R>(json, #R); \
    }                                                                    \
    ::brisel::Json toJson() const { return ::brisel::writeRecord(*this); }
