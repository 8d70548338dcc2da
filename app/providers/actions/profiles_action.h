#pragma once

// The life of profiles: adding one from an address, a local file or a QR
// code, storing one and choosing the current one, downloading one again,
// the automatic update pass, deleting one with its file, and the proxy the
// user picked in each group of the current profile.
//
// An add from an address takes http and https only. A download stores
// onto the profile as it is stored when the download ends only what the
// download owns (the file, the last update, the subscription information,
// and the label when the stored one is blank), so an edit made meanwhile
// survives. Log lines name addresses by scheme, host and port only.

#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/desktop/picker.h"
#include "app/models/date_time.h"
#include "app/models/profile.h"
#include "app/profile_io/profile_files.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisel {

struct ProfilesActionContext {
    // The profiles cell: its list, its put (label made unique, written to
    // the database) and its delete.
    std::function<std::vector<Profile>()> profiles;
    std::function<void(const Profile&)> putProfile;
    std::function<QCoro::Task<void>(std::int64_t id)> deleteProfile;
    std::function<std::optional<std::int64_t>()> currentProfileId;
    std::function<void(std::optional<std::int64_t>)> setCurrentProfileId;
    // The updating flag of `key` ("profile_<id>").
    std::function<void(const std::string& key, bool updating)> setUpdating;
    // The setup's silent application 600 ms later, and switching the proxy.
    std::function<void()> applyProfileDebounce;
    std::function<QCoro::Task<void>(bool running)> setRunning;
    // Runs `work` under the loading flag `tag`; a failure is logged under
    // `title` and shown in a message dialog with that title.
    std::function<QCoro::Task<void>(QString tag, QString title, std::function<QCoro::Task<void>()> work)>
        loadingRun;
    // Shows a short notification (a picker failure, an unusable QR code).
    std::function<void(const QString& text)> notify;
    // Pops the navigation to its first page and opens the profiles page.
    std::function<void()> showProfilesPage;
    std::shared_ptr<Picker> picker;
    // Defaults: the process-wide controller, downloads and file layout.
    CoreController* core = nullptr;
    ProfileFiles* files = nullptr;
    const AppPath* paths = nullptr;
    // The clock of the automatic pass.
    std::function<DateTime()> now;
};

class ProfilesAction {
  public:
    explicit ProfilesAction(ProfilesActionContext context);
    ~ProfilesAction();

    QCoro::Task<void> addProfileFormURL(QString url);
    QCoro::Task<void> addProfileFormFile();
    QCoro::Task<void> addProfileFormQrCode();
    void putProfile(const Profile& profile);
    QCoro::Task<void> updateProfile(Profile profile, bool showLoading = false);
    QCoro::Task<void> autoUpdateProfiles();
    QCoro::Task<void> deleteProfile(std::int64_t id);
    QCoro::Task<void> clearEffect(std::int64_t id);
    void updateCurrentSelectedMap(const std::string& groupName, const std::string& proxyName);

    // Whether `profile` is due for the automatic pass at `now`.
    static bool isDue(const Profile& profile, const DateTime& now);
    // `downloaded`'s own fields carried onto `stored`.
    static Profile mergeDownload(const Profile& stored, const Profile& downloaded);

  private:
    CoreController& core() const;
    ProfileFiles& files() const;
    const AppPath& paths() const;
    // With `storeFirst` the caller's copy is stored before the download.
    QCoro::Task<void> update(Profile profile, bool showLoading, bool storeFirst);
    QCoro::Task<void> runAdd(std::function<QCoro::Task<void>()> work);
    std::optional<Profile> stored(std::int64_t id) const;

    ProfilesActionContext context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
