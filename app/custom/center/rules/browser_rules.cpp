/*
 * Answers each question from its arguments and fixed constants alone, so the functions keep no
 * state and can be called in any order. Addresses are read in two ways: the payment and intent
 * checks compare the raw text, case included, while the site checks use a parsed QUrl and ignore
 * case. sameSite() decides both who gets login cookies and which pages may open pop-ups freely, so
 * a change to it affects both.
 */
#include "app/custom/center/rules/browser_rules.h"

#include <QHostAddress>

namespace brisel::browser {

namespace {

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Ports are not compared, so two ports of one host are the same site, while a subdomain is a
// different one. Two empty URLs would also match, so callers check validity first.
bool sameSite(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

// The text before the first ":" (nothing when there is none).
QStringView schemeOf(const QString& address) {
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    return colon < 0 ? QStringView() : QStringView(address).left(colon);
}

// The value of an intent address's "scheme=" entry, up to the next ";".
QStringView intentSchemeOf(const QString& address) {
    static const QLatin1String key("scheme=");
    qsizetype from = 0;
    while ((from = address.indexOf(key, from)) >= 0) {
        // Only a whole entry: at the start of the fragment or after ";".
        const QChar before = from > 0 ? address.at(from - 1) : QChar();
        const qsizetype start = from + key.size();
        // In "#Intent;scheme=weixin;end" the key follows ";" and the result is "weixin". In
        // "#Intent;xscheme=a;end" it follows "x", so the search goes on behind it. A value without
        // a closing ";" runs to the end of the text.
        if (before == QLatin1Char(';') || before == QLatin1Char('#')) {
            const qsizetype end = address.indexOf(QLatin1Char(';'), start);
            return QStringView(address).mid(start, end < 0 ? -1 : end - start);
        }
        from = start;
    }
    return {};
}

}  // namespace

bool isExternalPayUrl(const QString& address) {
    if (address.isEmpty()) return false;
    if (address == QLatin1String(kCloseSignal)) return true;
    for (const char* prefix : {"mqqwpa://", "mqqapi://", "weixin://"}) {
        if (address.startsWith(QLatin1String(prefix))) return true;
    }
    if (isPaymentAppUrl(address)) return true;
    if (address.startsWith(QLatin1String("intent://"))) {
        // Intents naming the payment application have already returned true above, so only this
        // scheme is left to test.
        return intentSchemeOf(address) == QLatin1String("weixin");
    }
    return false;
}

bool isPaymentAppUrl(const QString& address) {
    const QStringView scheme = schemeOf(address);
    if (scheme == QLatin1String("alipay") || scheme == QLatin1String("alipays")) return true;
    if (!address.startsWith(QLatin1String("intent://"))) return false;
    const QStringView inner = intentSchemeOf(address);
    return inner == QLatin1String("alipay") || inner == QLatin1String("alipays");
}

bool mayHandOff(Purpose purpose) { return purpose == Purpose::payment || purpose == Purpose::support; }

std::vector<QNetworkCookie> loginCookiesFor(const QUrl& page, const QUrl& backend,
                                            const std::vector<std::pair<std::string, std::string>>& cookies) {
    std::vector<QNetworkCookie> out;
    // The backend's host needs no test of its own: sameSite() has it equal the page's, which is
    // not empty.
    if (!page.isValid() || !backend.isValid() || page.host().isEmpty() || !sameSite(page, backend))
        return out;
    const QString scheme = backend.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    if (!secure && !(scheme == QLatin1String("http") && isLoopback(backend))) return out;
    for (const auto& [name, value] : cookies) {
        if (value.empty()) continue;
        QNetworkCookie cookie(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        cookie.setPath(QStringLiteral("/"));
        // Follows the backend's scheme, because a Secure cookie would not be sent to a plain http
        // loopback backend.
        cookie.setSecure(secure);
        out.push_back(cookie);
    }
    return out;
}

bool allowPopup(const QUrl& opener, const QUrl& backend, Purpose purpose, bool userGesture, int openPages) {
    // Tested first, so the limit also binds payment pages: with four pages open a fifth may
    // follow, with five none.
    if (openPages >= kMaxPages) return false;
    if (purpose == Purpose::payment || (backend.isValid() && sameSite(opener, backend))) return true;
    return userGesture;
}

QString titleShown(const QString& lastTitle) {
    return lastTitle.isEmpty() ? QStringLiteral("Brisel") : lastTitle;
}

bool progressVisible(double progress) { return progress > 0 && progress < 0.8; }

bool mayOpenInside(const QUrl& url) { return mayOpenOutside(url); }

bool mayOpenOutside(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The host test turns away text that parses as a URL but names no server, such as a scheme
    // followed only by a path.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace brisel::browser
