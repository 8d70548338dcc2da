/*
 * Turns domain names into ASCII, label by label. asciiDomain() cuts the name at its dots,
 * lower-cases ASCII labels and passes the others to punycode(). That decodes the UTF-8 into code
 * points, copies the ASCII ones, then writes the rest in rising order as variable-length base-36
 * numbers, with adapt() retuning the digit thresholds after each.
 */
#include "geodata/punycode.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace brisel::geodata {
namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;

std::vector<std::uint32_t> codePoints(std::string_view text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
        } else {
            throw std::invalid_argument("not UTF-8");
        }
        // i + extra is the sequence's last byte, so this check covers every read in the loop
        // below.
        if (i + static_cast<std::size_t>(extra) >= text.size()) {
            throw std::invalid_argument("truncated UTF-8");
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                throw std::invalid_argument("not UTF-8");
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

char digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Gives the next bias from the delta just written. The first delta is damped by 700 instead of 2,
// as it also spans the jump up from code point 128.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

}  // namespace

std::string punycode(std::string_view label) {
    const std::vector<std::uint32_t> input = codePoints(label);
    std::string out;
    for (const std::uint32_t cp : input) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        }
    }
    const auto basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    // The hyphen parts the copied ASCII from the encoded digits; with nothing copied there is
    // none.
    if (basic > 0) {
        out += '-';
    }
    std::uint32_t n = kInitialN;
    std::uint32_t delta = 0;
    std::uint32_t bias = kInitialBias;
    while (handled < input.size()) {
        std::uint32_t m = UINT32_MAX;
        for (const std::uint32_t cp : input) {
            if (cp >= n && cp < m) {
                m = cp;
            }
        }
        // Each code point passed over counts once per insertion position, and there are handled +
        // 1 of those. For "bücher" five letters are copied, so moving from 128 to 252 adds 124 * 6
        // = 744.
        delta += (m - n) * (handled + 1);
        n = m;
        for (const std::uint32_t cp : input) {
            if (cp < n) {
                ++delta;
            }
            if (cp == n) {
                // Writes delta with the least significant digit first; a digit below its threshold
                // t ends the number. In "bücher" the "b" before the "ü" raises delta to 745, which
                // gives "k", "v", "a" and so "bcher-kva".
                std::uint32_t q = delta;
                for (std::uint32_t k = kBase;; k += kBase) {
                    const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                    if (q < t) {
                        break;
                    }
                    out += digit(t + (q - t) % (kBase - t));
                    q = (q - t) / (kBase - t);
                }
                out += digit(q);
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return out;
}

std::string asciiDomain(std::string_view name) {
    std::string out;
    std::size_t start = 0;
    // The <= lets a trailing dot yield one last empty label, so the dot is kept.
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view label = name.substr(start, end - start);
        bool ascii = true;
        for (const char c : label) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (!out.empty() || start > 0) {
            out += '.';
        }
        if (ascii) {
            for (const char c : label) {
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        } else {
            out += "xn--" + punycode(label);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace brisel::geodata
