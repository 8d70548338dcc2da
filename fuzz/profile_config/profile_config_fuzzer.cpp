// Profile configuration reader: the core's configuration of a profile (JSON)
// and the stored profile record read from outside JSON; a failure is a read
// error, never a crash, and a profile reads back equal from what it writes.

#include "app/models/profile.h"
#include "app/models/profile_config.h"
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
        const TandrelConfig config = TandrelConfig::fromJson(json);
        // Its rules carry fresh ids (their text is the rule target's
        // business), so only the written form is held: valid JSON text.
        const std::string written =
            config.withBuiltProxyTypeMap().toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
        fuzz::check(!Json::parse(written, nullptr, false).is_discarded(),
                    "a configuration writes invalid JSON");
    } catch (const std::invalid_argument&) {
    }
    try {
        const Profile profile = Profile::fromJson(json);
        fuzz::check(Profile::fromJson(profile.toJson()) == profile, "a profile changes through JSON");
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
