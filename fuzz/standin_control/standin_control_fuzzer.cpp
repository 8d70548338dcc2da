// The stand-in's control route: any body is applied whole or refused with a
// control error, and what the state describes applies again unchanged.

#include "fuzz/fuzz_support.h"
#include "net_standin/faults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace net_standin;
    const Json request = Json::parse(brisel::fuzz::text(data, size), nullptr, false);
    if (request.is_discarded()) {
        return 0;
    }
    Faults faults;
    const Json before = faults.describe();
    try {
        faults.apply(request);
    } catch (const ControlError&) {
        brisel::fuzz::check(faults.describe() == before, "a refused request changed the state");
        return 0;
    }
    // The state as described is itself a request that changes nothing.
    Json described = faults.describe();
    const Json after = described;
    described.erase("clockOffsetSeconds");
    described["clock"] = {{"offsetSeconds", after.at("clockOffsetSeconds")}};
    Faults again;
    again.apply(described);
    brisel::fuzz::check(again.describe() == after, "the described state does not apply back");
    return 0;
}
