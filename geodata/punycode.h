// Punycode (RFC 3492) and the ASCII form of internationalised domain names.
#pragma once

#include <string>
#include <string_view>

namespace brisel::geodata {

// The Punycode of one label given in UTF-8 (without the "xn--" prefix);
// throws std::invalid_argument for text that is not UTF-8.
std::string punycode(std::string_view label);

// A domain name with every non-ASCII label replaced by "xn--" and its
// Punycode; ASCII labels are lower-cased.
std::string asciiDomain(std::string_view name);

}  // namespace brisel::geodata
