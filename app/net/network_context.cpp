/*
 * Supplies the fallbacks for reading the network snapshot: a blank user agent or an empty version
 * gives way to the built one, and without a store readers get the defaults.
 */
#include "app/net/network_context.h"

#include "app/common/constants.h"
#include "app/common/service_slot.h"

namespace brisel {

QString NetworkContext::installedVersion() const {
    return version.isEmpty() ? QStringLiteral(BRISEL_APP_VERSION) : version;
}

QString NetworkContext::userAgent() const {
    const QString trimmed = globalUa.trimmed();
    return trimmed.isEmpty() ? PackageInfoExtension::ua(installedVersion()) : trimmed;
}

std::shared_ptr<const NetworkContext> networkContext() {
    const NetworkContextStore* store = ServiceSlot<NetworkContextStore>::get();
    return store != nullptr ? store->get() : std::make_shared<const NetworkContext>();
}

void setNetworkContext(NetworkContext context) {
    // Writing has no such fallback: it requires an installed store.
    ServiceSlot<NetworkContextStore>::require("setNetworkContext()").set(std::move(context));
}

}  // namespace brisel
