/*
 * Decodes Base64 in one pass after settling the alphabet and checking the length. Each character
 * adds six bits to an accumulator, which is emptied as three bytes after every fourth; a shorter
 * last group is handled after the loop. Any violation returns no value, while an empty text
 * returns an empty array.
 */
#include "app/custom/service/base64_strict.h"

#include <array>

namespace brisel {
namespace {

int valueOf(char c, char plus, char slash) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == plus) return 62;
    if (c == slash) return 63;
    return -1;
}

}  // namespace

std::optional<QByteArray> decodeBase64Strict(std::string_view text, Base64Rules rules) {
    const bool standardSigns = text.find_first_of("+/") != std::string_view::npos;
    const bool urlSigns = text.find_first_of("-_") != std::string_view::npos;
    bool urlSafe = false;
    switch (rules.alphabet) {
        case Base64Alphabet::standard:
            urlSafe = false;
            break;
        case Base64Alphabet::urlSafe:
            urlSafe = true;
            break;
        case Base64Alphabet::either:
            if (standardSigns && urlSigns) {
                return std::nullopt;
            }
            // With neither kind of sign present the choice makes no difference, as letters and
            // digits are shared.
            urlSafe = urlSigns;
            break;
    }
    const char plus = urlSafe ? '-' : '+';
    const char slash = urlSafe ? '_' : '/';

    std::size_t padding = 0;
    // At most two signs are stripped; a third stays in the body and is refused as a character
    // outside the alphabet.
    while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    const std::string_view body = text.substr(0, text.size() - padding);
    if (padding > 0 && (body.size() + padding) % 4 != 0) {
        return std::nullopt;
    }
    if (padding == 0 && body.size() % 4 != 0 && !rules.paddingOptional) {
        return std::nullopt;
    }
    const std::size_t rest = body.size() % 4;
    // A single leftover character carries six bits, too few for a byte.
    if (rest == 1) {
        return std::nullopt;
    }
    QByteArray out;
    out.reserve(static_cast<qsizetype>(body.size() / 4 * 3 + 2));
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : body) {
        const int value = valueOf(c, plus, slash);
        if (value < 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.append(static_cast<char>((bits >> 16) & 0xff));
            out.append(static_cast<char>((bits >> 8) & 0xff));
            out.append(static_cast<char>(bits & 0xff));
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) {
        // Two characters hold 12 bits, of which the low four must be zero: "QQ" gives 1040, and
        // 1040 >> 4 is 65, "A"; "QR" gives 1041 and is refused.
        if ((bits & 0x0f) != 0) {
            return std::nullopt;
        }
        out.append(static_cast<char>((bits >> 4) & 0xff));
    } else if (count == 3) {
        // Three characters hold 18 bits: two bytes and two spare bits that must be zero.
        if ((bits & 0x03) != 0) {
            return std::nullopt;
        }
        out.append(static_cast<char>((bits >> 10) & 0xff));
        out.append(static_cast<char>((bits >> 2) & 0xff));
    }
    return out;
}

}  // namespace brisel
