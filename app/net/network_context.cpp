#include "app/net/network_context.h"

#include "app/common/constants.h"

#include <atomic>

namespace brisel {
namespace {

std::atomic<std::shared_ptr<const NetworkContext>>& slot() {
    static std::atomic<std::shared_ptr<const NetworkContext>> current{
        std::make_shared<const NetworkContext>()};
    return current;
}

}  // namespace

QString NetworkContext::installedVersion() const {
    return version.isEmpty() ? QStringLiteral(BRISEL_APP_VERSION) : version;
}

QString NetworkContext::userAgent() const {
    const QString trimmed = globalUa.trimmed();
    return trimmed.isEmpty() ? PackageInfoExtension::ua(installedVersion()) : trimmed;
}

std::shared_ptr<const NetworkContext> networkContext() { return slot().load(); }

void setNetworkContext(NetworkContext context) {
    slot().store(std::make_shared<const NetworkContext>(std::move(context)));
}

}  // namespace brisel
