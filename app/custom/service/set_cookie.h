#pragma once

// Reading Set-Cookie header values (RFC 6265). A header value may carry
// several cookies joined by commas; it is split at each comma that is
// followed by optional white space, a cookie name and "=", so the comma of an
// Expires date stays inside its cookie.

#include <QByteArray>
#include <QList>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisel::set_cookie {

struct Cookie {
    std::string name;
    std::string value;  // without its double quotes
    bool operator==(const Cookie&) const = default;
};

// The parts of one header value, each trimmed.
std::vector<std::string_view> splitCookies(std::string_view header);

// One part: the name (a token) and value (cookie octets, optionally quoted)
// before the first ";", then attributes; an Expires that is no cookie date or
// a Max-Age that is no integer breaks the rules. None for a part that breaks
// them. The attributes are read and then dropped.
std::optional<Cookie> parseCookie(std::string_view part);

// The date of an Expires attribute (RFC 6265 section 5.1.1) as seconds since
// the epoch; none when it is no cookie date.
std::optional<long long> parseCookieDate(std::string_view text);

// Every cookie of every value, in order; parts that break the rules are
// skipped.
std::vector<Cookie> parseAll(const QList<QByteArray>& headerValues);

}  // namespace brisel::set_cookie
