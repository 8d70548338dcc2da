/*
 * Gives tests a reader that is independent of the writer they check: parseYaml loads a text,
 * yamlToJson walks the nodes and plainScalar decides the type of each unquoted value.
 */
#pragma once

// Reads YAML back into JSON with yaml-cpp, keeping key order: quoted scalars
// are texts, plain scalars are read by the YAML core schema.

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace brisel::test {

inline nlohmann::ordered_json plainScalar(const std::string& s) {
    using Json = nlohmann::ordered_json;
    if (s == "null" || s == "~" || s.empty()) {
        return nullptr;
    }
    if (s == "true") {
        return true;
    }
    if (s == "false") {
        return false;
    }
    // A number counts only if the parser uses up the whole text: "12ab" stops after 12 and stays a
    // text. "2.0" stops at the dot here and is read as a double below, as is an integer too large
    // for 64 signed bits.
    std::int64_t i = 0;
    auto [iend, iec] = std::from_chars(s.data(), s.data() + s.size(), i);
    if (iec == std::errc() && iend == s.data() + s.size()) {
        return i;
    }
    if (s == ".nan") {
        return Json(std::nan(""));
    }
    if (s == ".inf") {
        return Json(HUGE_VAL);
    }
    if (s == "-.inf") {
        return Json(-HUGE_VAL);
    }
    double d = 0;
    auto [dend, dec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (dec == std::errc() && dend == s.data() + s.size()) {
        return d;
    }
    return s;
}

inline nlohmann::ordered_json yamlToJson(const YAML::Node& node) {
    using Json = nlohmann::ordered_json;
    switch (node.Type()) {
        case YAML::NodeType::Null:
        case YAML::NodeType::Undefined:
            return nullptr;
        case YAML::NodeType::Scalar:
            // yaml-cpp gives quoted and block scalars the tag "!", so "123" in quotes stays a text
            // while a plain 123 becomes a number.
            if (node.Tag() == "!") {
                return node.Scalar();
            }
            return plainScalar(node.Scalar());
        case YAML::NodeType::Sequence: {
            Json out = Json::array();
            for (const auto& item : node) {
                out.push_back(yamlToJson(item));
            }
            return out;
        }
        case YAML::NodeType::Map: {
            Json out = Json::object();
            for (const auto& entry : node) {
                // Keys are taken as raw text, so 123 and "123" give the same key.
                out[entry.first.Scalar()] = yamlToJson(entry.second);
            }
            return out;
        }
    }
    return nullptr;
}

inline nlohmann::ordered_json parseYaml(const std::string& text) { return yamlToJson(YAML::Load(text)); }

}  // namespace brisel::test
