/*
 * Builds the helper service's HTTP replies and reads its requests strictly. Each JSON reply is
 * filled field by field and turned into text by one shared serialiser, while request bodies run
 * through a streaming parser that stops at the first value of the wrong kind. The collected texts
 * are then matched against the expected field names, and a mismatch yields an empty optional
 * rather than an exception. The readers check only the shape of a request; whether a session id or
 * pipe address is well formed is a separate check for the caller.
 */
#include "helper/wire.h"

#include "helper/text.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace brisel::helper {

namespace {

using Json = nlohmann::ordered_json;

// Compact output with non-ASCII text left as UTF-8. Invalid UTF-8 becomes U+FFFD; with the
// library's default handler it would throw while a reply is being built.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Reads a body that must be a flat JSON object of text fields, or an array
// of texts. Everything else fails the parse.
class FlatTextSax : public nlohmann::json_sax<Json> {
  public:
    bool isObject = false;
    bool isArray = false;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> items;

    bool null() override { return false; }
    bool boolean(bool) override { return false; }
    bool number_integer(number_integer_t) override { return false; }
    bool number_unsigned(number_unsigned_t) override { return false; }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool binary(binary_t&) override { return false; }

    bool string(string_t& value) override {
        // Only depth 1, directly inside the outer object or array, may hold texts. A body that is
        // just "abc" arrives at depth 0 and fails.
        if (depth_ != 1) return false;
        if (isObject) {
            if (!pendingKey_) return false;
            fields.emplace_back(std::move(*pendingKey_), std::move(value));
            pendingKey_.reset();
        } else {
            items.push_back(std::move(value));
        }
        return true;
    }

    bool start_object(std::size_t) override {
        // The outermost container is the only one allowed: returning false makes the parser stop,
        // so {"a":{}} fails at the inner brace.
        if (depth_++ != 0) return false;
        isObject = true;
        return true;
    }
    bool key(string_t& value) override {
        pendingKey_ = std::move(value);
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_++ != 0) return false;
        isArray = true;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    int depth_ = 0;
    // Key waiting for its value; string() moves it into fields and clears it.
    std::optional<std::string> pendingKey_;
};

// The field values in the order of names, or nothing when the body is not
// exactly that record.
std::optional<std::vector<std::string>> parseRecord(std::string_view body,
                                                    const std::vector<std::string_view>& names) {
    FlatTextSax sax;
    bool parsed = false;
    try {
        // The final true asks for strict parsing: anything but white space after the closing
        // bracket fails.
        parsed =
            Json::sax_parse(body.begin(), body.end(), &sax, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!parsed) return std::nullopt;
    if (sax.isArray) {
        // An array has no keys, so position alone assigns the values and the count must match
        // exactly.
        if (sax.items.size() != names.size()) return std::nullopt;
        return sax.items;
    }
    if (!sax.isObject || sax.fields.size() != names.size()) return std::nullopt;
    // One slot per expected name, so the result follows names and not the body. With names
    // address, sessionId, the body {"sessionId":"b","address":"a"} fills slot 1, then slot 0, and
    // gives "a", "b".
    std::vector<std::optional<std::string>> values(names.size());
    for (auto& [key, value] : sax.fields) {
        std::size_t index = 0;
        while (index < names.size() && names[index] != key) ++index;
        if (index == names.size() || values[index]) return std::nullopt;  // unknown or repeated key
        values[index] = std::move(value);
    }
    std::vector<std::string> out;
    // Each slot is filled here: there are as many fields as names, and unknown or repeated keys
    // have already returned.
    for (auto& value : values) out.push_back(std::move(*value));
    return out;
}

}  // namespace

Reply errorReply(unsigned status, std::string_view code, std::string_view message) {
    // The ordered JSON type writes keys in insertion order, so "code" comes before "message" in
    // the body.
    Json body;
    body["code"] = code;
    body["message"] = message;
    return Reply{status, std::string(kJsonContentType), dump(body)};
}

Reply stopReply(std::string_view sessionId, bool stopped, std::optional<std::string_view> reason,
                unsigned status) {
    Json body;
    body["sessionId"] = sessionId;
    body["stopped"] = stopped;
    // Without a reason the key is left out altogether, not written as null.
    if (reason) body["reason"] = *reason;
    return Reply{status, std::string(kJsonContentType), dump(body)};
}

Reply startReply(std::string_view sessionId, unsigned pid) {
    Json body;
    body["sessionId"] = sessionId;
    body["pid"] = pid;
    return Reply{200, std::string(kJsonContentType), dump(body)};
}

Reply textReply(unsigned status, std::string text) {
    return withProtocolHeader(Reply{status, std::string(kTextContentType), std::move(text)});
}

Reply withProtocolHeader(Reply reply) {
    reply.protocolHeader = true;
    return reply;
}

Reply notFoundReply() { return errorReply(404, "notFound", "Helper endpoint not found"); }

Reply invalidPingQueryReply() {
    return withProtocolHeader(errorReply(400, "invalidRequest", "invalid ping query"));
}

Reply invalidBodyReply() { return errorReply(400, "invalidRequest", "invalid JSON request body"); }

Reply rejectionReply() { return errorReply(500, "internalError", "unhandled Helper request rejection"); }

Reply forbiddenReply(std::string_view message) { return errorReply(403, "forbidden", message); }

std::optional<StartParams> parseStartParams(std::string_view body) {
    auto values = parseRecord(body, {"address", "sessionId"});
    if (!values) return std::nullopt;
    return StartParams{std::move((*values)[0]), std::move((*values)[1])};
}

std::optional<StopParams> parseStopParams(std::string_view body) {
    auto values = parseRecord(body, {"sessionId"});
    if (!values) return std::nullopt;
    return StopParams{std::move((*values)[0])};
}

std::optional<std::string> parsePingQuery(std::string_view query) {
    auto pairs = decodeFormQuery(query);
    // Empty segments don't count as pairs, so "&coreSha256=ab&" passes, while a second key or a
    // repeated one is refused. A bare "coreSha256" yields an empty text, not a failure.
    if (pairs.size() != 1 || pairs[0].first != "coreSha256") return std::nullopt;
    return std::move(pairs[0].second);
}

bool isSessionId(std::string_view text) { return isLowerHex(text, 32); }

bool isPipeAddress(std::string_view text) {
    // The size is compared first, so the later substr cannot start past the end. The prefix has 20
    // characters, which makes a valid address 52 long.
    return text.size() == kPipePrefix.size() + 32 && text.substr(0, kPipePrefix.size()) == kPipePrefix &&
           isLowerHex(text.substr(kPipePrefix.size()), 32);
}

}  // namespace brisel::helper
