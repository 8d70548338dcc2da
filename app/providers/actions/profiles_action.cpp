/*
 * Brings profiles in from an address, a file or a QR code, refreshes them and removes them,
 * storing everything through the callbacks in context_. The QR path hands its address to the URL
 * add; the URL and file adds wrap their slow part in a work function that runAdd runs, and finish
 * in putProfile. Manual and automatic updates share update, which reads the stored profile again
 * after the download and merges into that. Adds and updates hold a weak_ptr to alive_, which
 * expires with the object, and check it before storing a result.
 */
#include "app/providers/actions/profiles_action.h"

#include "app/common/common_print.h"
#include "app/common/exception_text.h"
#include "app/core/core_errors.h"
#include "app/l10n/app_localizations.h"
#include "app/net/http_client.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace brisel {
namespace {

class ProfileAddError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace

ProfilesAction::ProfilesAction(ProfilesActionContext context) : context_(std::move(context)) {}

ProfilesAction::~ProfilesAction() { *alive_ = false; }

CoreController& ProfilesAction::core() const { return context_.core ? *context_.core : coreController(); }

ProfileFiles& ProfilesAction::files() const {
    return context_.files ? *context_.files : ProfileFiles::instance();
}

const AppPath& ProfilesAction::paths() const { return context_.paths ? *context_.paths : appPath(); }

// Returns a copy of the profile as the list holds it at this moment, or nullopt when the id is
// gone. Calling it again after a wait shows edits and deletions that an older copy misses.
std::optional<Profile> ProfilesAction::stored(std::int64_t id) const {
    for (const Profile& profile : context_.profiles()) {
        if (profile.id == id) {
            return profile;
        }
    }
    return std::nullopt;
}

// Runs the work of an add and decides who reports its failure: the loadingRun port when it is set,
// otherwise the log. In the second case the exception stops here, so the awaiting add ends
// normally.
QCoro::Task<void> ProfilesAction::runAdd(std::function<QCoro::Task<void>()> work) {
    const QString title = AppLocalizations().addProfile();
    if (context_.loadingRun) {
        auto running = context_.loadingRun(QStringLiteral("profiles"), title, std::move(work));
        co_await running;
        co_return;
    }
    try {
        auto running = work();
        co_await running;
    } catch (...) {
        commonPrint().log(title + QStringLiteral(" ===> ") +
                              exceptionText(std::current_exception(), QStringLiteral("unknown failure")),
                          LogLevel::warning);
    }
}

QCoro::Task<void> ProfilesAction::addProfileFormURL(QString url) {
    if (context_.showProfilesPage) {
        context_.showProfilesPage();
    }
    std::weak_ptr<bool> alive = alive_;
    // The address is checked inside the work, so a rejected one is reported by runAdd in the same
    // way as a failed download.
    auto work = [this, alive, url]() -> QCoro::Task<void> {
        const QUrl address(url, QUrl::StrictMode);
        const QString scheme = address.scheme().toLower();
        if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            address.host().isEmpty()) {
            throw ProfileAddError("only http and https addresses can be added");
        }
        // The profile is made first because its id determines the file path that the failure
        // branch removes.
        Profile profile = Profile::normal(std::nullopt, url.toStdString());
        const QString file = paths().getProfilePath(profile.id);
        try {
            auto downloading = files().update(profile);
            profile = co_await downloading;
        } catch (...) {
            // Nothing remains under the new id.
            QFile::remove(file);
            commonPrint().log(QStringLiteral("addProfile failed for ") + urlOrigin(address),
                              LogLevel::warning);
            throw;
        }
        if (!alive.expired()) {
            putProfile(profile);
        }
    };
    auto adding = runAdd(std::move(work));
    co_await adding;
}

QCoro::Task<void> ProfilesAction::addProfileFormFile() {
    if (!context_.picker) {
        co_return;
    }
    // Three outcomes: a picker failure is shown through notify, an empty pick ends silently, and a
    // picked file goes on to be read.
    std::optional<PickedFile> picked;
    try {
        auto picking = context_.picker->pickerFile(false);
        picked = co_await picking;
    } catch (...) {
        if (context_.notify) {
            context_.notify(exceptionText(std::current_exception(), QStringLiteral("unknown failure")));
        }
        co_return;
    }
    if (!picked) {
        co_return;
    }
    QFile source(picked->path);
    // This throws before runAdd is involved, so an unreadable file fails the call itself and the
    // profiles page is not opened.
    if (!source.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + picked->path.toStdString() + ": " +
                                 source.errorString().toStdString());
    }
    const QByteArray bytes = source.readAll();
    if (context_.showProfilesPage) {
        context_.showProfilesPage();
    }
    std::weak_ptr<bool> alive = alive_;
    // The file name without its directories becomes the label: "/home/docs/work.yaml" gives
    // "work.yaml".
    const std::string label = QFileInfo(picked->path).fileName().toStdString();
    // The work owns copies of the bytes and the label, so it doesn't depend on the source file
    // staying in place.
    auto work = [this, alive, bytes, label]() -> QCoro::Task<void> {
        Profile profile = Profile::normal(label);
        auto saving = files().saveFile(profile, bytes);
        profile = co_await saving;
        if (!alive.expired()) {
            putProfile(profile);
        }
    };
    auto adding = runAdd(std::move(work));
    co_await adding;
}

QCoro::Task<void> ProfilesAction::addProfileFormQrCode() {
    if (!context_.picker) {
        co_return;
    }
    std::optional<QString> url;
    try {
        auto picking = context_.picker->pickerConfigQRCode();
        url = co_await picking;
    } catch (...) {
        if (context_.notify) {
            context_.notify(exceptionText(std::current_exception(), QStringLiteral("unknown failure")));
        }
        co_return;
    }
    if (url) {
        // Not waited for: the add shows its own progress and failures.
        addProfileFormURL(*url);
    }
}

// Stores the profile first and makes it current only when no current id is set. Adding to an empty
// setup therefore selects the new profile, while later adds leave the selection alone.
void ProfilesAction::putProfile(const Profile& profile) {
    context_.putProfile(profile);
    if (!context_.currentProfileId()) {
        context_.setCurrentProfileId(profile.id);
    }
}

// Starts from the stored profile so that fields not copied here keep the user's values. A stored
// label of spaces counts as blank and takes the downloaded one; "Work" would stay "Work".
Profile ProfilesAction::mergeDownload(const Profile& stored, const Profile& downloaded) {
    Profile next = stored;
    next.lastUpdateDate = downloaded.lastUpdateDate;
    next.subscriptionInfo = downloaded.subscriptionInfo;
    if (QString::fromStdString(stored.label).trimmed().isEmpty()) {
        next.label = downloaded.label;
    }
    return next;
}

QCoro::Task<void> ProfilesAction::updateProfile(Profile profile, bool showLoading) {
    auto updating = update(std::move(profile), showLoading, true);
    co_await updating;
}

QCoro::Task<void> ProfilesAction::update(Profile profile, bool showLoading, bool storeFirst) {
    const std::string key = profile.updatingKey();
    // A copy of the callback, so the flag can still be lowered if the action is destroyed during
    // the download.
    const auto setUpdating = context_.setUpdating;
    if (showLoading && setUpdating) {
        setUpdating(key, true);
    }
    std::weak_ptr<bool> alive = alive_;
    try {
        // A manual update stores the caller's copy so that its edits take effect even if the
        // download then fails. The automatic pass skips this, since its copy was just read from
        // the store.
        if (storeFirst) {
            context_.putProfile(profile);
        }
        auto downloading = files().update(profile);
        const Profile downloaded = co_await downloading;
        if (!alive.expired()) {
            // Onto the profile as stored now: edits made meanwhile stay.
            if (const std::optional<Profile> now = stored(profile.id)) {
                context_.putProfile(mergeDownload(*now, downloaded));
                // The configuration is applied again only when the refreshed profile is the
                // current one; the id is read after the download, so a switch made meanwhile
                // counts.
                if (context_.currentProfileId() == profile.id && context_.applyProfileDebounce) {
                    context_.applyProfileDebounce();
                }
            }
        }
    } catch (...) {
        if (setUpdating) {
            setUpdating(key, false);
        }
        throw;
    }
    // Lowered whether or not showLoading raised it, as on the failure path above.
    if (setUpdating) {
        setUpdating(key, false);
    }
}

// A profile is due when automatic updating is on, it has an address, and its interval has fully
// passed; one without a last update is due at once. The comparison is strict: a last update at
// 1000000 microseconds with an interval of 500000 is not due at 1500000, but is at 1500001.
bool ProfilesAction::isDue(const Profile& profile, const DateTime& now) {
    if (!profile.autoUpdate) {
        return false;
    }
    if (profile.lastUpdateDate &&
        !(profile.lastUpdateDate->microsecondsSinceEpoch() + profile.autoUpdateDuration.count() <
          now.microsecondsSinceEpoch())) {
        return false;
    }
    return !profile.url.empty();
}

QCoro::Task<void> ProfilesAction::autoUpdateProfiles() {
    std::weak_ptr<bool> alive = alive_;
    // The ids are collected up front because the list may change while downloads are awaited. A
    // profile added during the pass waits for the next one.
    std::vector<std::int64_t> ids;
    for (const Profile& listed : context_.profiles()) {
        ids.push_back(listed.id);
    }
    for (const std::int64_t id : ids) {
        if (alive.expired()) {
            co_return;
        }
        // As stored now: an earlier update of the pass may have taken time.
        const std::optional<Profile> profile = stored(id);
        const DateTime now = context_.now ? context_.now() : DateTime::now();
        if (!profile || !isDue(*profile, now)) {
            continue;
        }
        try {
            auto updating = update(*profile, false, false);
            // Updates run one at a time, and a failure is logged so that the remaining profiles
            // still get their turn.
            co_await updating;
        } catch (...) {
            commonPrint().log(exceptionText(std::current_exception(), QStringLiteral("unknown failure")),
                              LogLevel::warning);
        }
    }
}

QCoro::Task<void> ProfilesAction::deleteProfile(std::int64_t id) {
    std::weak_ptr<bool> alive = alive_;
    auto removing = context_.deleteProfile(id);
    co_await removing;
    auto clearing = clearEffect(id);
    co_await clearing;
    // Deleting a profile that isn't current leaves the selection and the running state untouched.
    if (alive.expired() || context_.currentProfileId() != id) {
        co_return;
    }
    // Read after the delete, so the first remaining profile can take over: with 3 and 7 listed and
    // 3 current, deleting 3 selects 7. With none left, the selection is emptied and the proxy is
    // stopped.
    const std::vector<Profile> rest = context_.profiles();
    if (!rest.empty()) {
        context_.setCurrentProfileId(rest.front().id);
        co_return;
    }
    context_.setCurrentProfileId(std::nullopt);
    if (context_.setRunning) {
        auto stopping = context_.setRunning(false);
        co_await stopping;
    }
}

// Removes the profile's file, then has the core drop what it holds for the id. A missing file is
// fine, and a complaint from the core is logged without failing the call.
QCoro::Task<void> ProfilesAction::clearEffect(std::int64_t id) {
    const QString file = paths().getProfilePath(id);
    if (QFileInfo::exists(file)) {
        QFile::remove(file);
    }
    auto clearing = core().clearEffect(id);
    const std::string reply = co_await clearing;
    if (!reply.empty()) {
        commonPrint().log(QString::fromStdString(reply), LogLevel::warning);
    }
}

void ProfilesAction::updateCurrentSelectedMap(const std::string& groupName, const std::string& proxyName) {
    const auto id = context_.currentProfileId();
    if (!id) {
        return;
    }
    const std::optional<Profile> current = stored(*id);
    if (!current) {
        return;
    }
    // Picking the proxy that is already recorded for the group ends here, which spares a write of
    // the whole profile.
    if (const auto* chosen = current->selectedMap.find(groupName); chosen && *chosen == proxyName) {
        return;
    }
    Profile next = *current;
    next.selectedMap.set(groupName, proxyName);
    context_.putProfile(next);
}

}  // namespace brisel
