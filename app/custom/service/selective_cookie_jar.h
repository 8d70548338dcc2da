#pragma once

// The account session: five cookies ("uid", "email", "key", "ip",
// "expire_in"), taken only from the replies of the routes that sign a user
// in or change the account, sent only to the routes that need a signed-in
// user, and kept in the preferences under "cookie_<name>" so that a session
// survives a restart. Cookie attributes (expiry, path, domain) are ignored:
// a session ends when the backend says it has.
//
// Safety: cookies are taken from, and sent to, the origin of the discovered
// base URL only; the stored values are sealed with DataProtection (a value
// in the older plain form is read and sealed again; one that does not open
// is absent). The account HTTP client leaves out the Cookie header when a
// redirect leads to another origin.
//
// A user counts as signed in while a non-empty "uid" is held. All calls run
// on the UI thread.

#include "app/common/crypto/data_protection.h"
#include "app/models/record_support.h"
#include "app/prefs/preferences.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>
#include <string>

namespace brisel {

class SelectiveCookieJar {
  public:
    static constexpr std::array<const char*, 5> kNames{"uid", "email", "key", "ip", "expire_in"};
    // Begins every sealed stored value.
    static constexpr const char* kSealedMarker = "bdp1:";

    SelectiveCookieJar(Preferences& preferences, DataProtection& protection);

    // Puts every stored non-empty value into the held cookies (held cookies
    // without a stored value stay). Plain stored values are sealed again.
    void init();
    bool isLogin() const;
    // Takes the five cookies of `setCookieValues` when `url` is a save route
    // of `baseUrl`'s origin, and stores every held cookie. A failing store
    // throws PreferencesError.
    void saveFromResponse(const QUrl& url, const QList<QByteArray>& setCookieValues, const QString& baseUrl);
    // The Cookie header for `url`: "name=value" pairs of the held non-empty
    // cookies joined by "; ", when `url` is a load route of `baseUrl`'s
    // origin; empty otherwise.
    QString loadForRequest(const QUrl& url, const QString& baseUrl) const;
    // Forgets every cookie at once, then removes the stored ones (failures
    // of the store are logged, not raised).
    void deleteAll();
    // The held cookies whose values are not empty, in name order.
    OrderedMap<std::string, std::string> getLocalCookies() const;

    static bool shouldSave(const QString& url);
    static bool shouldLoad(const QString& url);
    // The five names' values of the header values (a later cookie of the
    // same name wins); other names and broken parts are dropped.
    static OrderedMap<std::string, std::string> parseSetCookie(const QList<QByteArray>& values);
    // Whether `url` is on the origin (scheme, host, port) of `baseUrl`.
    static bool sameOrigin(const QUrl& url, const QUrl& baseUrl);

    static std::string preferenceKey(const char* name) { return std::string("cookie_") + name; }

  private:
    void persist();
    std::string seal(const std::string& value);
    std::optional<std::string> open(const std::string& stored);

    Preferences& preferences_;
    DataProtection& protection_;
    std::array<std::optional<std::string>, 5> held_{};
};

}  // namespace brisel
