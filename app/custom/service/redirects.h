#pragma once

// One HTTP exchange that follows redirects itself, so that every hop is
// checked and gets its own headers: the caller decides which targets are
// allowed and what each hop carries (the account client sends its session
// cookie only to the origin it was meant for).

#include "app/net/http_client.h"

#include <QNetworkAccessManager>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

namespace brisel {

struct RedirectingRequest {
    QUrl url;
    QByteArray method = "GET";
    QByteArray body;
    // Headers of every hop.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Adds what only some hops may carry; called for each hop's request.
    std::function<void(QNetworkRequest& request, const QUrl& hopUrl)> prepareHop;
    bool followRedirects = true;
    // A redirect whose Location this accepts is not followed: its reply is
    // the result.
    std::function<bool(const QByteArray& location)> stopAt;
    int maxRedirects = 5;
    // Whether a redirect may lead to `target` (besides the usual rules: http
    // or https only, never from https down to http).
    std::function<bool(const QUrl& target)> allowTarget;
    HttpOptions options;
};

struct RedirectedResponse {
    HttpResponse response;
    QUrl url;  // where the final reply came from
};

// Every status comes back as a response (a 3xx one when it was not
// followed); transport failures, time-outs and refused redirects throw
// HttpError.
QCoro::Task<RedirectedResponse> sendFollowingRedirects(QNetworkAccessManager& manager,
                                                       RedirectingRequest request);

}  // namespace brisel
