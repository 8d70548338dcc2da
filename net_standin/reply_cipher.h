// The cipher of the account backend's encrypted replies: the body is the RC4
// keystream of a shared key XORed over the JSON text, sent as base64. RC4 is
// written out here from the published cipher (key schedule, then the
// generator from i = j = 0, nothing dropped); a fresh state is made for every
// body. It is obfuscation, not protection: TLS protects the real backend.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net_standin {

// The development key the stand-in uses unless it is given another one.
inline constexpr std::string_view kDevelopmentReplyKey = "BriselDev01";

// The RC4 state after the key schedule over `key` (not empty).
std::array<std::uint8_t, 256> rc4KeySchedule(std::string_view key);
// `data` with the keystream of `key` XORed over it (encrypts and decrypts).
std::string rc4(std::string_view key, std::string_view data);

// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);
// Strict standard base64 with padding; none for anything else.
std::optional<std::string> base64Decode(std::string_view text);

// base64(RC4(key, text)): the body of an encrypted reply.
std::string encryptReply(std::string_view key, std::string_view text);
// The text of an encrypted reply body; none when it is not base64.
std::optional<std::string> decryptReply(std::string_view key, std::string_view body);

}  // namespace net_standin
