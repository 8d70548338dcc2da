/*
 * Loads a JSON fixture and swaps each "{name}" mark in its string values for this run's value,
 * walking nested objects and arrays recursively; object keys and non-string values stay as they
 * are.
 */
#include "net_standin/fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace net_standin {

std::string fillPlaces(std::string text, const Places& places) {
    for (const auto& [name, value] : places) {
        const std::string mark = "{" + name + "}";
        // The search resumes behind the inserted value, so a value that contains its own mark is
        // not expanded again, which would never end.
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size())) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

Json fillPlaces(const Json& value, const Places& places) {
    if (value.is_string()) {
        return fillPlaces(value.get<std::string>(), places);
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items()) out[key] = fillPlaces(item, places);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(fillPlaces(item, places));
        return out;
    }
    return value;
}

Json loadFixture(const std::filesystem::path& dir, const std::string& name, const Places& places) {
    const auto path = dir / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the fixture " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        // Parsing comes before filling, so a value with quotes or backslashes cannot break the
        // JSON syntax.
        return fillPlaces(Json::parse(text.str()), places);
    } catch (const Json::exception& error) {
        throw std::runtime_error("the fixture " + path.string() + " is not valid JSON: " + error.what());
    }
}

}  // namespace net_standin
