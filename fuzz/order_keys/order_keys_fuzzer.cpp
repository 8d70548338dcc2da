// Order keys: keys read from a restored backup or the database can be any
// text. For two given keys (either may be absent), generating a key between
// them fails with invalid_argument or gives a key strictly between them, from
// which the next keys on either side can be made as well.

#include "app/common/indexing.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/shared_tools.h"

#include <optional>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    if (size < 1) {
        return 0;
    }
    // First byte: which keys are present; then the two keys split at the
    // first NUL byte.
    const std::uint8_t shape = data[0];
    const std::string_view rest = fuzz::text(data + 1, size - 1);
    const std::size_t split = rest.find('\0');
    std::optional<std::string> a;
    std::optional<std::string> b;
    if ((shape & 1) != 0) {
        a = std::string(rest.substr(0, split));
    }
    if ((shape & 2) != 0 && split != std::string_view::npos) {
        b = std::string(rest.substr(split + 1));
    }
    std::string key;
    try {
        key = indexing().generateKeyBetween(a, b);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    fuzz::check(!a || *a < key, "the key is not after the first");
    fuzz::check(!b || key < *b, "the key is not before the second");
    try {
        const std::string before = indexing().generateKeyBetween(a, key);
        const std::string after = indexing().generateKeyBetween(key, b);
        fuzz::check(before < key && key < after, "keys next to a new key are out of order");
    } catch (const std::invalid_argument&) {
        fuzz::fail("a generated key is not accepted back");
    }
    return 0;
}
