#pragma once

// The in-app browser's decisions, apart from the engine: which addresses
// belong to outside applications, which page gets the login cookies and in
// what form, who may hand an address to the system, which pop-ups open, and
// what the title bar and progress strip show.

#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <string>
#include <utility>
#include <vector>

namespace brisel::browser {

inline constexpr const char* kCloseSignal = "zorvel://close";
// Browser pages stacked at most; further pop-ups are refused.
inline constexpr int kMaxPages = 5;

// Addresses of payment and chat applications and the close signal, as plain
// case-sensitive text comparisons of whole schemes ("alipayx:" is none).
bool isExternalPayUrl(const QString& address);
// An address of the payment application itself (its own schemes, or an
// intent naming one of them).
bool isPaymentAppUrl(const QString& address);

// Why the page was opened: only pages the client opened for payment or
// customer service may hand an address to an outside application.
enum class Purpose { payment, support, other };
bool mayHandOff(Purpose purpose);

// The login cookies a page receives: none unless the page's scheme and host
// are the backend's; plain http only for a loopback backend; with an https
// backend every cookie is Secure. Each cookie is host-only with the path
// "/", in the given order.
std::vector<QNetworkCookie> loginCookiesFor(const QUrl& page, const QUrl& backend,
                                            const std::vector<std::pair<std::string, std::string>>& cookies);

// Whether a page of `opener` may open a pop-up: the backend's and payment
// pages always, other sites only from a user gesture; never once
// `openPages` browser pages are stacked.
bool allowPopup(const QUrl& opener, const QUrl& backend, Purpose purpose, bool userGesture, int openPages);

// The title shown: the last non-empty title, else "Brisel".
QString titleShown(const QString& lastTitle);
// The strip shows while 0 < progress < 0.8.
bool progressVisible(double progress);
// What "open in the system browser" may open: http and https only.
bool mayOpenOutside(const QUrl& url);
// What a page may open in the in-app browser from an address the backend
// gave (banners, promotions, support, the directory): http and https only.
bool mayOpenInside(const QUrl& url);

}  // namespace brisel::browser
