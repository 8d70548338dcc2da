#pragma once

// The client's own outgoing HTTP: subscription and text downloads, the
// public-address check and the update check.

#include "app/models/client_records.h"
#include "app/models/core_data.h"
#include "app/net/endpoints.h"
#include "app/net/http_client.h"

#include <QNetworkAccessManager>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace brisel {

struct RequestOptions {
    // Every IP-lookup request fails with a time-out after this long.
    std::chrono::milliseconds ipLookupTimeout{10000};
    // The addresses; none: the built-in defaults.
    std::optional<Endpoints> endpoints;
    // The IP lookups (their size; their time is above) and the release feed.
    TransferLimit listLimit = transfer_limits::kList;
    // Subscription and text downloads.
    TransferLimit profileLimit = transfer_limits::kProfile;
};

class Request {
  public:
    // The user agent of the IP and update checks.
    static constexpr const char* kBrowserUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.0.0 Safari/537.36";

    explicit Request(RequestOptions options = {});
    ~Request();

    // GET through the download client with the current user agent; the body
    // as bytes. Failures are logged ("getFileResponseForUrl error ...", the
    // address by origin only); a bad status fails with the localized
    // "networkException" text, an unknown failure with "unknownNetworkError",
    // every other HttpError reaches the caller unchanged.
    QCoro::Task<HttpResponse> getFileResponseForUrl(QString url, ProgressCallback onProgress = {},
                                                    std::shared_ptr<CancelToken> cancelToken = {});
    // The same as text; every failure reaches the caller unchanged.
    QCoro::Task<HttpResponse> getTextResponseForUrl(QString url);
    // Asks every IP-lookup service at once: the first readable 200 answer;
    // success without an IpInfo when all failed; error "cancelled" when the
    // token was cancelled first. Cancels the token once it has its answer.
    QCoro::Task<Result<IpInfo>> checkIp(std::shared_ptr<CancelToken> cancelToken);
    // The release document when its tag names a newer version than the
    // installed one; none otherwise and on any failure.
    QCoro::Task<std::optional<Json>> checkForUpdate();

    const RequestOptions& options() const { return options_; }

  private:
    const Endpoints& currentEndpoints() const;

    RequestOptions options_;
    std::unique_ptr<QNetworkAccessManager> browser_;
    std::unique_ptr<QNetworkAccessManager> proxied_;
};

// The installed instance: AppServices makes it on the UI thread (see
// app/common/service_slot.h).
Request& request();

}  // namespace brisel
