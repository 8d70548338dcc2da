/*
 * Sends one request per hop in a loop until a reply is not a redirect to follow, or a check
 * throws. Address, method and body may change from hop to hop, while the caller's headers and
 * options are applied again to each request. The target is checked before the next request is
 * built, so a refused address is not contacted.
 */
#include "app/custom/service/redirects.h"

namespace brisel {

QCoro::Task<RedirectedResponse> sendFollowingRedirects(QNetworkAccessManager& manager,
                                                       RedirectingRequest wanted) {
    QUrl url = wanted.url;
    QByteArray method = wanted.method;
    QByteArray body = wanted.body;
    HttpOptions options = wanted.options;
    // Replaces the caller's own acceptStatus, so that 3xx replies reach the checks below and a
    // final error status is returned as a response.
    options.acceptStatus = [](int) { return true; };
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        // Keeps Qt from following redirects itself, which would bypass the target checks and
        // prepareHop.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : wanted.headers) {
            request.setRawHeader(name, value);
        }
        if (wanted.prepareHop) {
            wanted.prepareHop(request, url);
        }
        auto sending = httpSend(manager, request, method, HttpBody{body, nullptr}, options);
        HttpResponse response = co_await sending;
        const int status = response.statusCode;
        const auto location = response.header("location");
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!redirect || !wanted.followRedirects || !location ||
            (wanted.stopAt && wanted.stopAt(*location))) {
            co_return RedirectedResponse{std::move(response), url};
        }
        // hop counts from 0: with maxRedirects 5, six requests may go out, and a redirect in the
        // sixth reply throws.
        if (hop >= wanted.maxRedirects) {
            throw HttpError(HttpErrorKind::connectionError,
                            QStringLiteral("too many redirects (%1)").arg(urlOrigin(wanted.url)));
        }
        const QUrl target = url.resolved(QUrl::fromEncoded(*location));
        const QString scheme = target.scheme().toLower();
        if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            target.host().isEmpty() ||
            (url.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http")) ||
            (wanted.allowTarget && !wanted.allowTarget(target))) {
            throw HttpError(
                HttpErrorKind::connectionError,
                QStringLiteral("a redirect from %1 to %2 is refused").arg(urlOrigin(url), urlOrigin(target)),
                status, response.headers);
        }
        // 307 and 308 repeat the method and body; 303 turns any method into GET.
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            body.clear();
        }
        url = target;
    }
}

}  // namespace brisel
