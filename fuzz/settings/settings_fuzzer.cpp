// Settings reader: a stored settings document, whatever it holds, reads into
// the settings record or fails with a read error; what was read writes out and
// reads back equal.

#include "app/models/settings.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/shared_tools.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    const Json json = Json::parse(fuzz::text(data, size), nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    try {
        const Config config = Config::realFromJson(&json);
        fuzz::check(Config::fromJson(config.toJson()) == config, "settings change through JSON");
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
