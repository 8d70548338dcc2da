/*
 * Downloads a subscription through the ports, stores the result and applies it when it is the
 * current profile, with one path for a new profile and one for an existing one. Both paths keep
 * the order download, validity check, store, select, apply, so a failed download or an ended
 * session leaves the stored profiles untouched. The address test stands apart: importOrUpdate does
 * not call it.
 */
#include "app/custom/providers/profile_sync.h"

#include <QHostAddress>
#include <QUrl>

namespace brisel {

bool ProfileSync::isValidUrl(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    // Plain http only to this machine (the stand-in, tests).
    const QString host = parsed.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QCoro::Task<Profile> ProfileSync::importOrUpdate(PortsRef ports, std::optional<Profile> profile,
                                                 std::string url, bool makeCurrent,
                                                 std::function<bool()> stillValid) {
    // An empty stillValid counts as valid. The captured reference holds across the waits because
    // the parameter lives in the coroutine frame.
    const auto check = [&stillValid] {
        if (stillValid && !stillValid()) {
            throw SyncDroppedError();
        }
    };
    if (!profile) {
        Profile fresh = Profile::normal(std::nullopt, url);
        Profile downloaded = co_await ports->download(fresh);
        check();
        ports->addProfile(downloaded);
        if (makeCurrent && ports->setCurrentProfileId) {
            ports->setCurrentProfileId(downloaded.id);
        }
        co_await ports->applyProfileSilently();
        co_return downloaded;
    }
    Profile copy = *profile;
    copy.url = url;
    Profile downloaded = co_await ports->download(copy);
    check();
    ports->storeProfile(downloaded);
    auto current = ports->currentProfile ? ports->currentProfile() : std::nullopt;
    if (makeCurrent && (!current || current->id != downloaded.id) && ports->setCurrentProfileId) {
        ports->setCurrentProfileId(downloaded.id);
        current = ports->currentProfile();
    }
    // An updated profile that is not the current one is stored but not applied.
    if (current && current->id == downloaded.id) {
        co_await ports->applyProfileSilently();
    }
    co_return downloaded;
}

}  // namespace brisel
