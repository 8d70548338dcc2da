/*
 * Converts the pipe protocol's envelopes between JSON and records, and builds the text of a call's
 * failure. The parsers throw std::invalid_argument on a field of the wrong type, which
 * CoreRpcClient::readFrame() catches and turns into the text of an unreadable frame. Both parsers
 * of a call or a reply give the same record; the rvalue one moves the large payload out of the
 * parsed tree, which must not be used afterwards.
 */
#include "app/core/core_rpc_records.h"

#include <stdexcept>

namespace brisel {

namespace {

// Null counts as absent, but another type is refused: "id": 7 throws instead of becoming "7".
std::optional<std::string> optionalText(const Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not a text but " + it->type_name());
    }
    return it->get<std::string>();
}

std::string requiredText(const Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
    }
    return it->get<std::string>();
}

std::optional<Json> optionalValue(const Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    return *it;
}

// Moves the value out, while the key stays in `json` with nothing useful behind it.
std::optional<Json> takeValue(Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    return std::move(*it);
}

}  // namespace

Json CoreMethodCall::toJson() const {
    Json out = Json::object();
    if (id) {
        out["id"] = *id;
    }
    out["method"] = std::string(coreMethodWireName(method));
    out["arguments"] = arguments ? *arguments : Json();
    return out;
}

CoreMethodCall CoreMethodCall::fromJson(const Json& json) {
    CoreMethodCall call;
    call.id = optionalText(json, "id");
    call.method = coreMethodFromWireName(requiredText(json, "method"));
    call.arguments = optionalValue(json, "arguments");
    return call;
}

CoreMethodCall CoreMethodCall::fromJson(Json&& json) {
    CoreMethodCall call;
    call.id = optionalText(json, "id");
    call.method = coreMethodFromWireName(requiredText(json, "method"));
    call.arguments = takeValue(json, "arguments");
    return call;
}

Json CoreMethodError::toJson() const {
    Json out = Json::object();
    out["code"] = code;
    out["message"] = message;
    out["details"] = details ? *details : Json();
    return out;
}

CoreMethodError CoreMethodError::fromJson(const Json& json) {
    return CoreMethodError{requiredText(json, "code"), requiredText(json, "message"),
                           optionalValue(json, "details")};
}

Json CoreMethodResponse::toJson() const {
    Json out = Json::object();
    if (id) {
        out["id"] = *id;
    }
    out["result"] = result ? *result : Json();
    if (error) {
        out["error"] = error->toJson();
    }
    return out;
}

CoreMethodResponse CoreMethodResponse::fromJson(const Json& json) {
    CoreMethodResponse response;
    response.id = optionalText(json, "id");
    response.result = optionalValue(json, "result");
    // An error object without a text "code" or "message" throws, and the whole reply is then
    // unreadable.
    if (auto it = json.find("error"); it != json.end() && it->is_object()) {
        response.error = CoreMethodError::fromJson(*it);
    }
    return response;
}

CoreMethodResponse CoreMethodResponse::fromJson(Json&& json) {
    CoreMethodResponse response;
    response.id = optionalText(json, "id");
    if (auto it = json.find("error"); it != json.end() && it->is_object()) {
        response.error = CoreMethodError::fromJson(*it);
    }
    // Taken last, after the steps that can throw on a bad field, so a failed parse leaves `json`
    // whole.
    response.result = takeValue(json, "result");
    return response;
}

// The text is built once, so that what() can hand out a pointer without allocating. It reads the
// members, as the parameters have been moved from. Text details go in without quotes, other values
// as JSON: details "pipe broken" end the text with ", pipe broken)".
CoreMethodException::CoreMethodException(std::string code, std::string message, std::optional<Json> details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
    text_ = "CoreMethodException(" + code_ + ", " + message_ + ", ";
    if (!details_) {
        text_ += "null";
    } else if (details_->is_string()) {
        text_ += details_->get<std::string>();
    } else {
        text_ += details_->dump();
    }
    text_ += ")";
}

}  // namespace brisel
