#include "helper/text.h"

namespace brisel::helper {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of bytes, or 0 when the
// bytes there do not start a valid sequence. incomplete is set when the
// bytes are a valid but cut-off prefix of a sequence.
std::size_t validSequenceLength(std::string_view bytes, bool& incomplete) {
    incomplete = false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            incomplete = true;
            return 0;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) return 0;
    }
    return length;
}

// Length of the maximal invalid subpart at the start of bytes (at least 1).
std::size_t invalidLength(std::string_view bytes) {
    // The lead byte and every continuation byte that could still belong to
    // it form one maximal subpart.
    bool incomplete = false;
    for (std::size_t n = bytes.size() > 3 ? 3 : bytes.size(); n > 1; --n) {
        if (validSequenceLength(bytes.substr(0, n), incomplete) == 0 && incomplete) return n;
    }
    return 1;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodeFormComponent(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    return decodeUtf8Lossy(bytes);
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool incomplete = false;
        const std::size_t n = validSequenceLength(bytes.substr(i), incomplete);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append(kReplacement);
            i += invalidLength(bytes.substr(i));
        }
    }
    return out;
}

std::size_t completeUtf8Prefix(std::string_view bytes) {
    // Look back over at most three bytes for a lead byte whose sequence is
    // cut off by the end.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const std::size_t start = bytes.size() - back;
        const auto b = static_cast<unsigned char>(bytes[start]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: keep looking for its lead
        bool incomplete = false;
        if (validSequenceLength(bytes.substr(start), incomplete) == 0 && incomplete) return start;
        break;
    }
    return bytes.size();
}

std::vector<std::pair<std::string, std::string>> decodeFormQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view segment = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (segment.empty()) continue;
        const std::size_t eq = segment.find('=');
        if (eq == std::string_view::npos)
            pairs.emplace_back(decodeFormComponent(segment), std::string{});
        else
            pairs.emplace_back(decodeFormComponent(segment.substr(0, eq)),
                               decodeFormComponent(segment.substr(eq + 1)));
    }
    return pairs;
}

bool isLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string toLowerHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

}  // namespace brisel::helper
