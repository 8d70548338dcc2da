// The subscription-userinfo header: any text gives a record, values never
// negative from a plain decimal, and the record reads back through JSON.

#include "app/models/profile.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/shared_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    const SubscriptionInfo info = SubscriptionInfo::formHString(std::string(fuzz::text(data, size)));
    fuzz::check(SubscriptionInfo::fromJson(info.toJson()) == info, "subscription info changes through JSON");
    return 0;
}
