#pragma once

// How a reader of the written lists matches an address or a name, so the
// tests can check what the lists hold.

#include "geodata/geo_lists.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisel::geodata {

// Whether `address` (4 or 16 bytes) lies in `cidr`; an IPv4 address never
// lies in an IPv6 block and the other way round.
inline bool cidrContains(const Cidr& cidr, std::string_view address) {
    if (address.size() != cidr.ip.size()) {
        return false;
    }
    std::uint32_t bits = cidr.prefix;
    for (std::size_t i = 0; bits > 0; ++i) {
        const std::uint32_t take = std::min<std::uint32_t>(bits, 8);
        const auto mask = static_cast<std::uint8_t>(0xFF << (8 - take));
        if ((static_cast<std::uint8_t>(address[i]) & mask) !=
            (static_cast<std::uint8_t>(cidr.ip[i]) & mask)) {
            return false;
        }
        bits -= take;
    }
    return true;
}

// Whether `name` matches `domain` (plain, domain and full types; regular
// expressions are not evaluated and never match). Names compare without
// regard to ASCII case.
inline bool domainMatches(const Domain& domain, std::string_view name) {
    const auto lower = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    const std::string host = lower(name);
    const std::string value = lower(domain.value);
    switch (domain.type) {
        case DomainType::plain:
            return host.find(value) != std::string::npos;
        case DomainType::full:
            return host == value;
        case DomainType::domain:
            return host == value || (host.size() > value.size() && host.ends_with(value) &&
                                     host[host.size() - value.size() - 1] == '.');
        case DomainType::regex:
            return false;
    }
    return false;
}

}  // namespace brisel::geodata
