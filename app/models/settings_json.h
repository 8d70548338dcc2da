/*
 * Checks the type of a JSON value before converting it, and turns string collections back into
 * JSON. A caller reads an optional key through field and passes a reader as the last argument; the
 * reader gets the found value together with the key, so the error it throws can name that key.
 */
#pragma once

// Small readers shared by the settings records: each names the key that
// failed and throws RecordReadError.

#include "app/enum/enum_support.h"
#include "app/models/record_helpers.h"

#include <string>
#include <vector>

namespace brisel::settings_json {

// A text of the enumeration's table.
template <BriselEnum E>
E readEnum(const Json& value, const char* key) {
    const std::string text = readText(value, key);
    if (auto parsed = enumFromText<E>(text)) {
        return *parsed;
    }
    throw RecordReadError(std::string("\"") + key + "\": \"" + text + "\" is not a " +
                          std::string(EnumTraits<E>::typeName));
}

// The field's value when the key holds one, else `fallback`.
template <class T, class Read>
T field(const Json& object, const char* key, T fallback, Read read) {
    // Only a null result here yields the fallback; a value of the wrong type still reaches read,
    // which can throw. T is deduced from the fallback, so field(object, key, 1, readReal) on 2.5
    // returns the int 2; pass 1.0 to keep the fraction.
    const Json* value = jsonField(object, key);
    return value == nullptr ? std::move(fallback) : read(*value, key);
}

inline double readReal(const Json& value, const char* key) {
    // Integers count as numbers too, so 3 is accepted and returned as 3.0.
    if (!value.is_number()) {
        throw RecordReadError(std::string("\"") + key + "\": expected a number, got " + value.type_name());
    }
    return value.get<double>();
}

// The returned reference is the caller's own value, not a copy, so it must not outlive that value.
inline const Json& readObject(const Json& value, const char* key) {
    if (!value.is_object()) {
        throw RecordReadError(std::string("\"") + key + "\": expected an object, got " + value.type_name());
    }
    return value;
}

inline const Json& readArray(const Json& value, const char* key) {
    if (!value.is_array()) {
        throw RecordReadError(std::string("\"") + key + "\": expected an array, got " + value.type_name());
    }
    return value;
}

inline Json textList(const std::vector<std::string>& list) {
    // Starting from an array keeps an empty list as [] instead of null.
    Json out = Json::array();
    for (const auto& item : list) {
        out.push_back(item);
    }
    return out;
}

inline Json textMap(const OrderedMap<std::string, std::string>& map) {
    Json out = Json::object();
    for (const auto& [key, value] : map) {
        out[key] = value;
    }
    return out;
}

}  // namespace brisel::settings_json
