/*
 * Checks pipe names and maps them to socket names, and writes and reads the four-byte length in
 * front of messages.
 */
#include "ipc_bridge/native/pipe_wire.h"

#include <sys/un.h>

#include <cstring>

namespace brisel::ipc {

bool isValidPipeName(std::string_view pipeName) {
    // One byte of sun_path goes to the leading NUL of the abstract name.
    constexpr std::size_t maxLength = sizeof(sockaddr_un::sun_path) - 2;
    // The prefix has 9 characters and Linux gives sun_path 108 bytes, so names of 10 to 106 bytes
    // pass.
    return pipeName.size() > kPipePrefix.size() && pipeName.size() <= maxLength &&
           pipeName.substr(0, kPipePrefix.size()) == kPipePrefix &&
           pipeName.find('\0') == std::string_view::npos;
}

std::string abstractSocketName(std::string_view pipeName) {
    // Built by count, since a literal starting with NUL would give an empty string.
    std::string name(1, '\0');
    name.append(pipeName);
    return name;
}

// Shifts give the same bytes on any host: 300 becomes 2C 01 00 00.
void writeLengthPrefix(std::uint32_t length, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(length & 0xFFu);
    out[1] = static_cast<std::uint8_t>((length >> 8) & 0xFFu);
    out[2] = static_cast<std::uint8_t>((length >> 16) & 0xFFu);
    out[3] = static_cast<std::uint8_t>((length >> 24) & 0xFFu);
}

std::vector<std::uint8_t> encodeMessage(const void* data, std::size_t size) {
    std::vector<std::uint8_t> out(kLengthPrefixSize + size);
    // The cast keeps 32 bits, so size must fit in them.
    writeLengthPrefix(static_cast<std::uint32_t>(size), out.data());
    if (size > 0) {
        std::memcpy(out.data() + kLengthPrefixSize, data, size);
    }
    return out;
}

MessageDecoder::MessageDecoder(std::size_t maxMessage) : maxMessage_(maxMessage) {}

std::uint32_t MessageDecoder::readLength(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace brisel::ipc
