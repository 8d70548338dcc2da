/*
 * Turns the current call stack into text and a stored exception into a report. A TracedError
 * captures its stack in the constructor, since the frames are gone once the throw unwinds them;
 * reportOf later rethrows the exception to learn its type and reads that text back. Frame lines go
 * through demangledFrame, which hands back the raw line when it finds no name it can demangle.
 */
#include "app/common/traced_error.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace brisel {

namespace {

// "module(mangled+0x1f) [0x...]" with the name demangled when it can be.
std::string demangledFrame(const char* frame) {
    std::string text(frame);
    const auto open = text.find('(');
    // The search starts at the bracket because a module name may hold a plus, as in
    // "libstdc++.so.6(_Znwm+0x1c)"; "app(+0x1f)" has no name and stays as it is.
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) {
        return text;
    }
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name) {
        return text;
    }
    return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

}  // namespace

std::string captureStackTrace(int skip) {
    std::array<void*, 64> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    // One allocation holds the array and its strings, so a single free releases both.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames.data(), count),
                                                         &std::free);
    std::string trace;
    // Frame 0 is this function, hence the 1.
    int first = 1 + (skip > 0 ? skip : 0);
    // The constructors of the error itself say nothing of where it was raised.
    while (symbols && first < count &&
           demangledFrame(symbols.get()[first]).find("::TracedError(") != std::string::npos) {
        ++first;
    }
    for (int i = first; i < count; ++i) {
        // Appended one at a time: GCC 12 at -O3 takes `"#" + std::to_string(..)`
        // for an overlapping copy (a false -Wrestrict).
        trace += '#';
        trace += std::to_string(i - first);
        trace += ' ';
        trace += symbols ? demangledFrame(symbols.get()[i]) : std::string("?");
        trace += '\n';
    }
    return trace;
}

TracedError::TracedError(const std::string& message)
    : std::runtime_error(message), trace_(captureStackTrace(1)) {}

ErrorReport reportOf(const std::exception_ptr& error) {
    // TracedError is caught first: it is a std::exception too, and the wider handler would lose
    // its trace.
    try {
        std::rethrow_exception(error);
    } catch (const TracedError& traced) {
        return {traced.what(), traced.stackTrace()};
    } catch (const std::exception& other) {
        return {other.what(), kNoTraceCaptured};
    } catch (...) {
        return {"Unknown error", kNoTraceCaptured};
    }
}

}  // namespace brisel
