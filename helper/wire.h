#pragma once

// The service's HTTP wire format: reply shapes, the request records and the
// forms of their values.

#include <optional>
#include <string>
#include <string_view>

namespace brisel::helper {

inline constexpr std::string_view kProtocolHeader = "x-ombrix-helper-protocol";
inline constexpr std::string_view kProtocolVersion = "6";
inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kTextContentType = "text/plain; charset=utf-8";
inline constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\BriselCore_";
inline constexpr unsigned short kDefaultPort = 47893;

// One reply as the service builds it; the HTTP layer adds the framing.
struct Reply {
    unsigned status = 200;
    std::string contentType;
    std::string body;
    bool protocolHeader = false;  // x-ombrix-helper-protocol: 6
    bool noStore = false;         // Cache-Control: no-store

    bool operator==(const Reply&) const = default;
};

Reply errorReply(unsigned status, std::string_view code, std::string_view message);
Reply stopReply(std::string_view sessionId, bool stopped, std::optional<std::string_view> reason,
                unsigned status);
// 200 with the path, or 409 with the failure's text; both carry the
// protocol header.
Reply textReply(unsigned status, std::string text);
Reply withProtocolHeader(Reply reply);
Reply startReply(std::string_view sessionId, unsigned pid);

// Fixed refusals.
Reply notFoundReply();
Reply invalidPingQueryReply();
Reply invalidBodyReply();
Reply rejectionReply();
// 403: the caller did not prove it is the installing user.
Reply forbiddenReply(std::string_view message = "Helper secret missing or wrong");

struct StartParams {
    std::string address;
    std::string sessionId;
};

struct StopParams {
    std::string sessionId;
};

// Strict readers of the request bodies: one JSON object holding every field
// exactly once as a text and nothing else (or an array of the field values
// in declaration order), white space around it allowed.
std::optional<StartParams> parseStartParams(std::string_view body);
std::optional<StopParams> parseStopParams(std::string_view body);

// The ping query: exactly one key, coreSha256.
std::optional<std::string> parsePingQuery(std::string_view query);

bool isSessionId(std::string_view text);
bool isPipeAddress(std::string_view text);

}  // namespace brisel::helper
