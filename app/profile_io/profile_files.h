#pragma once

// A profile's configuration file "<home>/profiles/<id>.yaml": downloading
// the subscription, having the core validate the content and making it the
// profile's file, and downloading a missing file again.
//
// The content is written to a private temporary file on the home folder's
// file system; exactly the file the core validated is renamed over the
// profile file, so a crash never leaves half a profile and a rejected or
// failed save leaves the old file as it was. The temporary file is removed
// in every case.

#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/models/profile.h"
#include "app/net/request.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace brisel {

class ProfileFiles {
  public:
    ProfileFiles(CoreController& core, Request& request, const AppPath& paths);

    // The profile file's path; the file (and its folders) is created empty
    // when missing.
    QString file(const Profile& profile) const;
    // Downloads the address and saves the content: the label is the
    // profile's own, else the content-disposition file name, else the id;
    // the subscription info always comes from "subscription-userinfo" (four
    // zeros without it). Download failures propagate as HttpError.
    QCoro::Task<Profile> update(Profile profile, ProgressCallback onProgress = {});
    // Validates `bytes` with the core and makes them the profile's file;
    // the copy has lastUpdateDate set to now. Content the core rejects
    // fails as a std::runtime_error whose what() is exactly the core's
    // message; a file or core failure propagates as it is.
    QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes);
    // update() when the file is missing and the address is not empty; none
    // otherwise (nothing is downloaded or written).
    QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(Profile profile);

    // The installed instance: AppServices' is over its core controller,
    // request() and appPath() (see app/common/service_slot.h).
    static ProfileFiles& instance();

  private:
    CoreController& core_;
    Request& request_;
    const AppPath& paths_;
};

}  // namespace brisel
