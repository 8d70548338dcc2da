#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisel::runner {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, no
// code point beyond U+10FFFF).
bool isValidUtf8(std::string_view text);

// The arguments after the program name, in order; one that is not valid text
// becomes an empty string at its place.
std::vector<std::string> collectArguments(int argc, char** argv);

// The build's version strings, one "name: value" line each.
std::string versionText();

}  // namespace brisel::runner
