// Set-Cookie header values: any text gives cookies whose names are tokens
// and whose values are cookie octets, never a read past the text.

#include "app/custom/service/set_cookie.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    const std::string_view text = fuzz::text(data, size);
    for (const auto& cookie :
         set_cookie::parseAll({QByteArray(text.data(), static_cast<qsizetype>(text.size()))})) {
        fuzz::check(!cookie.name.empty(), "a cookie without a name");
        for (const char c : cookie.value) {
            fuzz::check(c > 0x20 && c < 0x7f && c != '"' && c != ',' && c != ';' && c != '\\',
                        "a value byte outside the cookie octets");
        }
    }
    set_cookie::parseCookieDate(text);
    return 0;
}
