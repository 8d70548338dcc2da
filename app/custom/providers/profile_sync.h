#pragma once

// The one routine that turns a subscription address into a stored profile
// and applies it: a new profile (stored, made current when asked or when
// none is) or an existing one updated in place (only its address replaced
// before the download). The current profile is applied silently.

#include "app/custom/utils/account_flow_ports.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace brisel {

// The work was dropped because its session ended while it waited.
class SyncDroppedError : public std::runtime_error {
  public:
    SyncDroppedError() : std::runtime_error("the account session ended") {}
};

class ProfileSync {
  public:
    // `makeCurrent`: the profile becomes the current one (the account's
    // profile displaces a profile the user added). `stillValid` is asked after
    // each wait; false drops the work with SyncDroppedError before anything
    // more is stored. A failing download stores nothing; the other failures
    // reach the caller unchanged.
    static QCoro::Task<Profile> importOrUpdate(PortsRef ports, std::optional<Profile> profile,
                                               std::string url, bool makeCurrent = false,
                                               std::function<bool()> stillValid = nullptr);

    // An address that may be imported: https, or http on a loopback host.
    static bool isValidUrl(const std::string& url);
};

}  // namespace brisel
