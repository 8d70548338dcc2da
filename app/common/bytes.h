#pragma once

// Byte strings and two checks on them: base64url and well-formed UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

using Bytes = std::vector<std::uint8_t>;

// base64url (RFC 4648, "-" and "_"). Encoding writes no padding; decoding
// takes the text with or without padding and gives none for anything else.
std::string base64UrlEncode(const Bytes& bytes);
std::optional<Bytes> base64UrlDecode(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(const Bytes& bytes);

}  // namespace brisel
