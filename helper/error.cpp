/*
 * Turns errno values into messages, stacks context onto an error's chain and renders that chain
 * for printing. New context goes in at the front, so the wrapper applied last is the first message
 * shown.
 */
#include "helper/error.h"

#include <cstdio>
#include <cstring>

namespace brisel::helper {

std::string osErrorText(int errnum) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    const char* text = strerror_r(errnum, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

Error Error::fromErrno(int errnum) { return Error(osErrorText(errnum)); }

Error Error::context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
}

Error Error::context(std::string outer) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
}

namespace {

// Appends text, indenting every line after the first by indent blanks.
void appendIndented(std::string& out, const std::string& text, std::size_t indent) {
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out.append(indent, ' ');
    }
}

}  // namespace

std::string Error::report() const {
    std::string out = "Error: " + chain_.front();
    if (chain_.size() == 1) return out;
    out += "\n\nCaused by:";
    if (chain_.size() == 2) {
        out += "\n    ";
        appendIndented(out, chain_[1], 4);
        return out;
    }
    for (std::size_t i = 1; i < chain_.size(); ++i) {
        char number[32];
        // Causes count from 0 although the chain index starts at 1. Padding the number to five
        // columns and adding a colon and a blank gives seven columns, so later lines of the same
        // cause are indented by 7 to line up.
        std::snprintf(number, sizeof number, "%5zu: ", i - 1);
        out += "\n";
        out += number;
        appendIndented(out, chain_[i], 7);
    }
    return out;
}

}  // namespace brisel::helper
