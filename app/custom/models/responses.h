#pragma once

// The two reply envelopes of the account backend: {"ret", "msg"}
// (SimpleResponse, ret 1 is success) and {"code", "info", "msg", "data"}
// (BaseResponse, code 200 is success). The envelope's own keys never fail a
// reading: a number given as a text is taken, anything unreadable is none.
// Only `data`, read with the caller's reader, can fail it.

#include "app/models/record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brisel {

namespace envelope {
// An integer, or the integer a value's text form spells; none otherwise.
std::optional<std::int64_t> looseInteger(const Json* value);
// A text as it is, any other value as its JSON text; none when missing or null.
std::optional<std::string> looseText(const Json* value);
// A value's type as the reply-format errors name it ("List<dynamic>", "int",
// "double", "bool", "Null", "String"; otherwise the JSON type's name).
std::string typeName(const Json& value);
}  // namespace envelope

class SimpleResponse {
  public:
    std::optional<std::int64_t> ret;
    std::optional<std::string> msg;

    // `msg`, else "Success" when `ret` is 1, else "Failed".
    std::string message() const;
    bool isSuccess() const { return ret == 1; }

    // Throws RecordReadError when `json` is not an object.
    static SimpleResponse fromJson(const Json& json);
    Json toJson() const;
    std::string toString() const;
    friend bool operator==(const SimpleResponse&, const SimpleResponse&) = default;
};

template <class T>
class BaseResponse {
  public:
    std::optional<std::int64_t> code;
    std::optional<Json> info;
    std::optional<std::string> msg;
    std::optional<T> data;  // read with the caller's reader when present

    // `msg`, else the text form of `info`, else "Success" when `code` is 200,
    // else "Failed".
    std::string message() const {
        if (msg) {
            return *msg;
        }
        if (info) {
            return fieldText(*info);
        }
        return code == 200 ? "Success" : "Failed";
    }
    bool isSuccess() const { return code == 200; }

    // A `data` the reader rejects fails the whole reading.
    static BaseResponse fromJson(const Json& json, const std::function<T(const Json&)>& readData) {
        requireObject(json, "BaseResponse");
        BaseResponse out;
        out.code = envelope::looseInteger(jsonField(json, "code"));
        if (const Json* value = jsonField(json, "info")) {
            out.info = *value;
        }
        out.msg = envelope::looseText(jsonField(json, "msg"));
        if (const Json* value = jsonField(json, "data")) {
            out.data = readData(*value);
        }
        return out;
    }
    friend bool operator==(const BaseResponse& a, const BaseResponse& b) {
        return a.code == b.code && deepEquals(a.info, b.info) && a.msg == b.msg && a.data == b.data;
    }
};

}  // namespace brisel
