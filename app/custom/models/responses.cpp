/*
 * Holds the tolerant readers for envelope fields and the {"ret", "msg"} reply built on them. A
 * field that is missing or unreadable becomes an empty optional, so fromJson fails only when the
 * reply itself is no object. Success and the fallback message are then worked out from those
 * optionals.
 */
#include "app/custom/models/responses.h"

#include <charconv>

namespace brisel {
namespace envelope {

std::optional<std::int64_t> looseInteger(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    // Any other value is judged by its JSON text: 200.0 is written "200.0" and true is "true", and
    // neither spells an integer.
    const std::string text = value->is_string() ? value->get<std::string>() : value->dump();
    std::int64_t out = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars accepts a minus sign but no plus sign, so a leading "+" is skipped by hand.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [stop, error] = std::from_chars(begin, end, out);
    // The whole text has to be used up: "200" gives 200, while "200 " and "20x" give none, as does
    // a number too large for 64 bits.
    if (error != std::errc() || stop != end || begin == end) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> looseText(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    return value->is_string() ? value->get<std::string>() : value->dump();
}

std::string typeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::array:
            return "List<dynamic>";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "int";
        case Json::value_t::number_float:
            return "double";
        case Json::value_t::boolean:
            return "bool";
        case Json::value_t::null:
            return "Null";
        case Json::value_t::string:
            return "String";
        default:
            return value.type_name();
    }
}

}  // namespace envelope

std::string SimpleResponse::message() const {
    if (msg) {
        return *msg;
    }
    // An empty `ret` compares unequal to 1, so a reply without it reads as "Failed".
    return ret == 1 ? "Success" : "Failed";
}

SimpleResponse SimpleResponse::fromJson(const Json& json) {
    requireObject(json, "SimpleResponse");
    return {envelope::looseInteger(jsonField(json, "ret")), envelope::looseText(jsonField(json, "msg"))};
}

Json SimpleResponse::toJson() const {
    Json out = Json::object();
    // Both keys are written even when empty, as null.
    out["ret"] = ret ? Json(*ret) : Json(nullptr);
    out["msg"] = msg ? Json(*msg) : Json(nullptr);
    return out;
}

std::string SimpleResponse::toString() const {
    return TextForm("SimpleResponse").field("ret", ret).field("msg", msg).str();
}

}  // namespace brisel
