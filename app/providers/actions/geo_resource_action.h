#pragma once

// Updating a geo data file through the core and changing its download
// address. A core that answers updateGeoData with a complaint has refused
// the update: the call fails with the core's text. While the update runs,
// the core's geo-update events drive the file's updating flag; the action
// only drops the flag when its call fails.

#include "app/core/core_controller.h"
#include "app/enum/enum.h"
#include "app/providers/actions/settings_port.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>

namespace brisel {

struct GeoResourceActionContext {
    SettingsPort settings;
    // The updating flag of `key` ("geo_resource_<name>"); the action only
    // clears it, after a failed call.
    std::function<void(const std::string& key, bool updating)> setUpdating;
    CoreController* core = nullptr;
};

class GeoResourceAction {
  public:
    explicit GeoResourceAction(GeoResourceActionContext context);

    QCoro::Task<void> updateGeoResource(GeoResource resource);
    // Throws std::invalid_argument("Invalid url") and changes nothing unless
    // `url` parses with the scheme http or https and a host.
    void updateGeoResourceUrl(GeoResource resource, const QString& url);

    static bool isUrl(const QString& url);

  private:
    GeoResourceActionContext context_;
};

}  // namespace brisel
