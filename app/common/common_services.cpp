/*
 * Picks the file layout's folders; the other tools are default-constructed after it.
 */
#include "app/common/common_services.h"

namespace brisel {

CommonServices::CommonServices(std::optional<AppPath::Locations> locations)
    : appPath_(locations ? std::move(*locations) : AppPath::systemLocations()) {}

}  // namespace brisel
