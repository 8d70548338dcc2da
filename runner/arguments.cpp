/*
 * Prepares the command line and the version text for the program's start. Arguments are checked as
 * UTF-8 one by one, and a bad one is blanked instead of dropped, so the positions of the others
 * hold.
 */
#include "runner/arguments.h"

namespace brisel::runner {

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t point = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
            minimum = 0x10000;
        } else {
            // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot begin a character.
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and
            // ends as 0x20AC.
            point = (point << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach.
        if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::vector<std::string> collectArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    // A null argv gives an empty list.
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
        arguments.emplace_back(isValidUtf8(argument) ? std::string(argument) : std::string());
    }
    return arguments;
}

std::string versionText() {
    const std::string version = std::string(BRISEL_APP_VERSION) + "+" + BRISEL_BUILD_NUMBER;
    return "ProductName: BriselVPN\n"
           "ProductVersion: " +
           version +
           "\n"
           "FileVersion: " +
           version +
           "\n"
           "InternalName: tandrel\n"
           "OriginalFilename: Brisel\n";
}

}  // namespace brisel::runner
