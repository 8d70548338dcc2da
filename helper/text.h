#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisel::helper {

// Decodes bytes as UTF-8, replacing each maximal invalid sequence with
// U+FFFD, so the result is always valid UTF-8.
std::string decodeUtf8Lossy(std::string_view bytes);

// Length of the longest prefix of bytes that does not end inside an
// incomplete multi-byte sequence (a sequence cut off at the end).
std::size_t completeUtf8Prefix(std::string_view bytes);

// Decodes an application/x-www-form-urlencoded text into its pairs, in
// order: "+" is a blank, percent escapes are decoded (a malformed escape is
// kept as written), empty segments are skipped, a segment without "=" is a
// key with an empty value. Keys and values are decoded lossily as UTF-8.
std::vector<std::pair<std::string, std::string>> decodeFormQuery(std::string_view query);

// True when text has exactly length characters, each one of 0-9 or a-f.
bool isLowerHex(std::string_view text, std::size_t length);

// Lower-case hexadecimal form of bytes.
std::string toLowerHex(std::string_view bytes);

}  // namespace brisel::helper
