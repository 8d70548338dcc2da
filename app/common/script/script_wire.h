#pragma once

// What the client and the script runner program exchange over their socket.
//
// Request (client to runner, then the client shuts its sending side):
//   8 bytes little-endian: the time limit in milliseconds
//   8 bytes little-endian: n, the length of the script text
//   n bytes: the script text, as given (not necessarily valid UTF-8)
//   the rest: the configuration as JSON text
// Reply (runner to client): one byte kStartedMarker when the engine is about
// to run the script (the client starts the time limit there), then one JSON
// object, {"result": {...}} or {"error": "...", "timedOut": true|false}, and
// the end of the stream.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisel::script_wire {

inline constexpr char kStartedMarker = 'S';

// Exit statuses of the runner besides 0.
inline constexpr int kExitBadRequest = 2;
inline constexpr int kExitOutOfMemory = 3;

// The runner's argument that carries the memory limit in bytes.
inline constexpr const char* kMemoryLimitArgument = "--memory-limit";

inline void appendU64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

inline std::uint64_t readU64(std::string_view in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
    }
    return value;
}

struct Request {
    std::uint64_t limitMs = 0;
    std::string script;
    std::string configJson;
};

inline std::string encodeRequest(std::uint64_t limitMs, std::string_view script,
                                 std::string_view configJson) {
    std::string out;
    out.reserve(16 + script.size() + configJson.size());
    appendU64(out, limitMs);
    appendU64(out, script.size());
    out.append(script);
    out.append(configJson);
    return out;
}

inline std::optional<Request> decodeRequest(std::string_view in) {
    if (in.size() < 16) {
        return std::nullopt;
    }
    Request request;
    request.limitMs = readU64(in.substr(0, 8));
    const std::uint64_t length = readU64(in.substr(8, 8));
    if (length > in.size() - 16) {
        return std::nullopt;
    }
    request.script.assign(in.substr(16, static_cast<std::size_t>(length)));
    request.configJson.assign(in.substr(16 + static_cast<std::size_t>(length)));
    return request;
}

}  // namespace brisel::script_wire
