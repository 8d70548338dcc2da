/*
 * Turns reply text into an encrypted body and back: encryptReply runs RC4 over the text and writes
 * the result as Base64, and decryptReply undoes the two steps in reverse. RC4 only XORs a
 * key-driven byte stream onto the data, so one function serves both directions. The Base64 decoder
 * is strict and accepts just the padded form that the encoder produces.
 */
#include "net_standin/reply_cipher.h"

#include <stdexcept>
#include <utility>

namespace net_standin {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::array<std::uint8_t, 256> rc4KeySchedule(std::string_view key) {
    // An empty key must be refused, as the key index below is taken modulo its length.
    if (key.empty()) {
        throw std::invalid_argument("the RC4 key is empty");
    }
    std::array<std::uint8_t, 256> state{};
    for (std::size_t i = 0; i < state.size(); ++i) {
        state[i] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < state.size(); ++i) {
        // The key repeats until all 256 entries are mixed; bytes of a key beyond the 256th have no
        // effect. The cast keeps j within 0 to 255.
        j = static_cast<std::uint8_t>(j + state[i] + static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(state[i], state[j]);
    }
    return state;
}

std::string rc4(std::string_view key, std::string_view data) {
    // A fresh state for each call, so decryption starts at the same point of the stream as
    // encryption did.
    auto state = rc4KeySchedule(key);
    std::string out(data);
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    for (char& byte : out) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + state[i]);
        std::swap(state[i], state[j]);
        const std::uint8_t k = state[static_cast<std::uint8_t>(state[i] + state[j])];
        byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ k);
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[at]) << 16) |
                           (static_cast<unsigned char>(bytes[at + 1]) << 8) |
                           static_cast<unsigned char>(bytes[at + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - at;
    if (rest == 1) {
        // One byte fills two characters: "A" (0x41) becomes 0x410000, whose top two sextets are 16
        // and 16, giving "QQ==".
        const unsigned v = static_cast<unsigned char>(bytes[at]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v =
            (static_cast<unsigned char>(bytes[at]) << 16) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Unpadded text is refused here; empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[at + k];
            // Padding counts only in the last two places of the final group. Anywhere else "="
            // reaches sextet and is refused as a foreign character.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) {
                return std::nullopt;  // data after padding
            }
            v[k] = sextet(c);
            if (v[k] < 0) {
                return std::nullopt;
            }
        }
        const unsigned word = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                              (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
        // Padding must follow zero bits, as an encoder writes them.
        if ((padding == 1 && (word & 0xff) != 0) || (padding == 2 && (word & 0xffff) != 0)) {
            // "QR==" gives 0x411000 and is refused, while "QQ==" gives 0x410000 and passes, so
            // each byte string has one accepted spelling.
            return std::nullopt;
        }
        out += static_cast<char>((word >> 16) & 0xff);
        if (padding < 2) out += static_cast<char>((word >> 8) & 0xff);
        if (padding < 1) out += static_cast<char>(word & 0xff);
    }
    return out;
}

std::string encryptReply(std::string_view key, std::string_view text) { return base64Encode(rc4(key, text)); }

// Returns none only for malformed Base64. A wrong key goes unnoticed and yields other bytes, so
// the caller must check the text itself; an empty key throws once the Base64 is accepted.
std::optional<std::string> decryptReply(std::string_view key, std::string_view body) {
    auto bytes = base64Decode(body);
    if (!bytes) {
        return std::nullopt;
    }
    return rc4(key, *bytes);
}

}  // namespace net_standin
