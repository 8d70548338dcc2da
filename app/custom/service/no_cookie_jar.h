#pragma once

// The cookie jar of the account layer's network managers: it stores and
// sends nothing. Session cookies come only from SelectiveCookieJar.

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace brisel {

class NoCookieJar : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace brisel
