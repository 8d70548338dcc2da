/*
 * Compares, hashes, prints and reads the JSON values and plain fields that records are made of.
 * Equality and hashing form a pair: values that compare equal must hash alike, so a change to one
 * needs a matching change in the other. Reading goes in two steps: a lookup that treats null like
 * a missing key, then a strict type check that throws RecordReadError naming the key. The optional
 * readers join both steps, so absence gives an empty result while a wrong type still throws.
 */
#include "app/models/record_helpers.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brisel {

bool jsonEquals(const Json& a, const Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        // Equal sizes were checked first, so finding each key of a in b is enough; {"a":1,"b":2}
        // equals {"b":2,"a":1}. The recursion applies the same rule to objects nested at any
        // depth.
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !jsonEquals(it.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!jsonEquals(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    // Scalars and mixed kinds end here: an object against an array is unequal, while 1 and 1.0 are
    // equal.
    return a == b;
}

std::size_t jsonHash(const Json& value) {
    if (value.is_object()) {
        std::size_t total = 0x51ed;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The key's hash seeds the entry before its value is mixed in, which ties each value
            // to its key. Entries are then added, not chained, because a sum doesn't depend on key
            // order, just as jsonEquals doesn't.
            std::size_t entry = std::hash<std::string>{}(it.key());
            hashField(entry, it.value());
            total += entry;
        }
        return total;
    }
    if (value.is_array()) {
        std::size_t seed = value.size();
        for (const auto& item : value) {
            hashField(seed, item);
        }
        return seed;
    }
    if (value.is_number()) {
        // 1 and 1.0 compare equal, so they must hash alike.
        return std::hash<double>{}(value.get<double>());
    }
    // Strings, booleans and null hash by their JSON text. A string keeps its quotes there, so
    // "true" and true give different input.
    return std::hash<std::string>{}(value.dump());
}

std::string fieldText(const std::string& value) { return value; }
std::string fieldText(const char* value) { return value; }
std::string fieldText(bool value) { return value ? "true" : "false"; }

// For example, 3 gives "3.0", 0.1 gives "0.1" at the first precision tried, and 1e15 gives
// "1e+15". NaN never equals itself, so it fails every round trip and keeps the text first written
// to the buffer.
std::string fieldText(double value) {
    // Whole numbers keep a ".0", as a real number's text does.
    char buf[64];
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.1f", value);
    } else {
        std::snprintf(buf, sizeof buf, "%.17g", value);
        // Prefer the shortest text that reads back to the same value.
        for (int precision = 1; precision <= 17; ++precision) {
            char shorter[64];
            std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
            if (std::strtod(shorter, nullptr) == value) {
                return shorter;
            }
        }
    }
    return buf;
}

std::string fieldText(const Json& value) {
    // A top-level string is shown without quotes; strings inside an array or object keep them
    // through dump().
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

std::string fieldText(std::chrono::microseconds value) {
    // H:MM:SS.ffffff, like a duration's usual text.
    long long us = value.count();
    std::string sign;
    if (us < 0) {
        sign = "-";
        // The sign is taken off first, since remainders of a negative count would put a minus in
        // every part. 3723000004 gives 1:02:03.000004.
        us = -us;
    }
    const long long hours = us / 3'600'000'000LL;
    const long long minutes = us / 60'000'000LL % 60;
    const long long seconds = us / 1'000'000LL % 60;
    const long long micros = us % 1'000'000LL;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld.%06lld", sign.c_str(), hours, minutes, seconds,
                  micros);
    return buf;
}

std::string lowerCased(std::string_view text) {
    std::string out(text);
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (ascii) {
        return out;
    }
    // Starts again from the original text, dropping the partly lowered copy, because bytes of a
    // multi-byte letter can't be lowered one by one.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

const Json* jsonField(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    // The key's length once, compared before the letters: records are read
    // by the ten thousand (every proxy of a profile), each field by a walk
    // over its object's keys.
    const std::string_view name(key);
    for (const auto& [field, value] : object.get_ref<const Json::object_t&>()) {
        if (field.size() == name.size() && std::string_view(field) == name) {
            // The first matching key decides, even when its value is null.
            return value.is_null() ? nullptr : &value;
        }
    }
    return nullptr;
}

const Json& requireObject(const Json& value, const char* what) {
    if (!value.is_object()) {
        throw RecordReadError(std::string(what) + ": expected an object, got " + value.type_name());
    }
    return value;
}

std::string readText(const Json& value, const char* key) {
    if (!value.is_string()) {
        throw RecordReadError(std::string("\"") + key + "\": expected a text, got " + value.type_name());
    }
    return value.get<std::string>();
}

bool readBool(const Json& value, const char* key) {
    if (!value.is_boolean()) {
        throw RecordReadError(std::string("\"") + key + "\": expected a boolean, got " + value.type_name());
    }
    return value.get<bool>();
}

std::int64_t readInteger(const Json& value, const char* key) {
    if (!value.is_number()) {
        throw RecordReadError(std::string("\"") + key + "\": expected a number, got " + value.type_name());
    }
    try {
        return readInt(value);
    } catch (const std::invalid_argument& e) {
        // Rethrown so that a number readInt rejects is also reported with its key.
        throw RecordReadError(std::string("\"") + key + "\": " + e.what());
    }
}

std::optional<std::string> optText(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return readText(*value, key);
}

std::optional<bool> optBool(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return readBool(*value, key);
}

std::optional<std::int64_t> optInteger(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return readInteger(*value, key);
}

}  // namespace brisel
