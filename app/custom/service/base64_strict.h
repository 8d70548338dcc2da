#pragma once

// Base64 (RFC 4648) read strictly: only the chosen alphabet, no white space,
// padding exactly where it belongs, and no stray bits in the last character.
// Anything else is refused, never guessed at.

#include <QByteArray>

#include <optional>
#include <string_view>

namespace brisel {

enum class Base64Alphabet {
    standard,  // "+" and "/"
    urlSafe,   // "-" and "_"
    either,    // one of the two, never both in one text
};

struct Base64Rules {
    Base64Alphabet alphabet = Base64Alphabet::standard;
    bool paddingOptional = false;  // a text without its "=" padding is taken too
};

std::optional<QByteArray> decodeBase64Strict(std::string_view text, Base64Rules rules = {});

}  // namespace brisel
