#include "app/providers/actions/geo_resource_action.h"

#include "app/common/string_ext.h"
#include "app/enum/enum_support.h"
#include "app/providers/actions/action_errors.h"

#include <QUrl>

namespace brisel {

GeoResourceAction::GeoResourceAction(GeoResourceActionContext context) : context_(std::move(context)) {}

QCoro::Task<void> GeoResourceAction::updateGeoResource(GeoResource resource) {
    const std::string name(enumName(resource));
    const std::string key = "geo_resource_" + name;
    const auto setUpdating = context_.setUpdating;
    if (setUpdating) {
        setUpdating(key, true);
    }
    std::string reply;
    try {
        auto updating = (context_.core ? *context_.core : coreController()).updateGeoData(name);
        reply = co_await updating;
    } catch (...) {
        if (setUpdating) {
            setUpdating(key, false);
        }
        throw;
    }
    if (setUpdating) {
        setUpdating(key, false);
    }
    if (!reply.empty()) {
        throw CoreRefusedError(reply);
    }
}

bool GeoResourceAction::isUrl(const QString& url) { return StringExtension::isUrl(url); }

void GeoResourceAction::updateGeoResourceUrl(GeoResource resource, const QString& url) {
    if (!isUrl(url)) {
        throw InvalidUrlError();
    }
    context_.settings.update(
        [&](Config& c) { c.patchTandrelConfig.geoXUrl.set(resource, url.toStdString()); });
}

}  // namespace brisel
