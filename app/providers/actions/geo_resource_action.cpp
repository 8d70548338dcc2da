#include "app/providers/actions/geo_resource_action.h"

#include "app/common/string_ext.h"
#include "app/enum/enum_support.h"
#include "app/providers/actions/action_errors.h"

#include <QUrl>

namespace brisel {

GeoResourceAction::GeoResourceAction(GeoResourceActionContext context) : context_(std::move(context)) {}

QCoro::Task<void> GeoResourceAction::updateGeoResource(GeoResource resource) {
    const std::string name(enumName(resource));
    // The core's geo-update events raise and drop the updating flag; its
    // last event may come after this answer. A call that fails may have
    // been preceded by a first event whose last never comes: the flag is
    // dropped here so that no spinner is left behind.
    const auto dropFlag = [setUpdating = context_.setUpdating, key = geoResourceUpdatingKey(resource)] {
        if (setUpdating) {
            setUpdating(key, false);
        }
    };
    std::string reply;
    try {
        auto updating = (context_.core ? *context_.core : coreController()).updateGeoData(name);
        reply = co_await updating;
    } catch (...) {
        dropFlag();
        throw;
    }
    if (!reply.empty()) {
        dropFlag();
        throw CoreRefusedError(reply);
    }
}

bool GeoResourceAction::isUrl(const QString& url) { return StringExtension::isUrl(url); }

void GeoResourceAction::updateGeoResourceUrl(GeoResource resource, const QString& url) {
    if (!isUrl(url)) {
        throw std::invalid_argument("Invalid url");
    }
    context_.settings.update(
        [&](Config& c) { c.patchTandrelConfig.geoXUrl.set(resource, url.toStdString()); });
}

}  // namespace brisel
