/*
 * Turns string lists, sets and maps into JSON text and back. Decoding first runs one shared
 * bounded parse, then checks the outer shape and the elements, so a caller gets a whole container
 * or an exception, not a partial result.
 */
#include "app/database/converters.h"

#include "app/common/bounded_json.h"

#include <stdexcept>

namespace brisel::db {

namespace {

// Only a syntax error is reworded, with `what` naming the kind of value; other exceptions of the
// bounded parser pass through unchanged.
Json parseJson(const std::string& text, const char* what) {
    try {
        return parseBoundedJson<Json>(text);
    } catch (const Json::parse_error& error) {
        throw std::runtime_error(std::string("stored ") + what + " is not JSON: " + error.what());
    }
}

Json parseStringArray(const std::string& text) {
    Json value = parseJson(text, "list");
    if (!value.is_array()) {
        throw std::runtime_error("stored list is not a JSON array: " + text);
    }
    for (const auto& element : value) {
        if (!element.is_string()) {
            throw std::runtime_error("stored list holds a value that is not a text: " + text);
        }
    }
    return value;
}

}  // namespace

std::string encodeStringList(const std::vector<std::string>& list) { return Json(list).dump(); }

std::vector<std::string> decodeStringList(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& element : parseStringArray(text)) {
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::string encodeStringSet(const OrderedSet<std::string>& set) {
    // Starting from an explicit array makes an empty set encode as "[]". A default Json value
    // would be dumped as "null", which parseStringArray refuses.
    Json array = Json::array();
    for (const auto& element : set) {
        array.push_back(element);
    }
    return array.dump();
}

OrderedSet<std::string> decodeStringSet(const std::string& text) {
    OrderedSet<std::string> out;
    for (const auto& element : parseStringArray(text)) {
        out.insert(element.get<std::string>());
    }
    return out;
}

std::string encodeStringMap(const OrderedMap<std::string, std::string>& map) {
    // As with the sets, an explicit object makes an empty map "{}" and not "null".
    Json object = Json::object();
    for (const auto& [key, value] : map) {
        object[key] = value;
    }
    return object.dump();
}

OrderedMap<std::string, std::string> decodeStringMap(const std::string& text) {
    const Json value = parseJson(text, "map");
    if (!value.is_object()) {
        throw std::runtime_error("stored map is not a JSON object: " + text);
    }
    OrderedMap<std::string, std::string> out;
    // Entries are added in the order in which Json walks the object, so the order of the result
    // depends on the Json type's key order.
    for (const auto& [key, element] : value.items()) {
        if (!element.is_string()) {
            throw std::runtime_error("stored map holds a value that is not a text: " + text);
        }
        out.set(key, element.get<std::string>());
    }
    return out;
}

}  // namespace brisel::db
