/*
 * Supplies the shared empty proxy snapshot, the reader for the core's usage figures, and an
 * order-independent hash for snapshots.
 */
#include "app/models/core_messages.h"

namespace brisel {

const ProxiesData& ProxiesData::empty() {
    static const ProxiesData none;
    return none;
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json* value) {
    // Only a null pointer means no figures. An object lacking some keys still gives a record, with
    // 0 for each missing figure.
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        throw RecordReadError(std::string("\"subscription-info\": expected an object, got ") +
                              value->type_name());
    }
    SubscriptionInfo info;
    info.upload = optInteger(*value, "Upload").value_or(0);
    info.download = optInteger(*value, "Download").value_or(0);
    info.total = optInteger(*value, "Total").value_or(0);
    info.expire = optInteger(*value, "Expire").value_or(0);
    return info;
}

std::string ExternalProvider::updatingKey() const { return "provider_" + name; }

}  // namespace brisel

std::size_t std::hash<brisel::ProxiesData>::operator()(const brisel::ProxiesData& v) const {
    std::size_t total = v.proxies.size();
    for (const auto& [name, value] : v.proxies) {
        std::size_t entry = std::hash<std::string>{}(name);
        brisel::hashField(entry, value);
        // Adding the entry hashes makes map order irrelevant, since a sum is the same in any
        // order; unsigned wrap-around is harmless.
        total += entry;
    }
    std::size_t seed = total;
    brisel::hashField(seed, v.all);
    return seed;
}
