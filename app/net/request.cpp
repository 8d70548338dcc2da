/*
 * Runs the client's downloads, IP check and update check over httpSend(), each under its own
 * transfer limit. Downloads go out through one manager with the user agent of the current network
 * context, the two checks through another with a fixed browser one. The IP check races several
 * lookup services that share one CheckState: the first usable answer wins and the rest are
 * aborted. Download failures reach the caller as exceptions, whereas the checks fold theirs into
 * their results.
 */
#include "app/net/request.h"

#include "app/common/bounded_json.h"
#include "app/common/common_print.h"
#include "app/common/service_slot.h"
#include "app/common/string_ext.h"
#include "app/common/utils.h"
#include "app/l10n/app_localizations.h"

#include <qcoro/qcorosignal.h>

#include <memory>
#include <vector>

namespace brisel {
namespace {

// Shared by checkIp() and its lookups, each of which holds a reference. The token and total must
// be set before the first lookup starts, since a lookup may finish within its own call.
struct CheckState {
    std::shared_ptr<CancelToken> token;
    std::size_t total = 0;
    std::size_t failures = 0;
    std::optional<Result<IpInfo>> answer;
    std::shared_ptr<CancelToken> settled = CancelToken::create();  // fires once the answer is there

    void settle(Result<IpInfo> result) {
        // The first result stands. Later ones, such as the cancellations checkIp() causes itself,
        // change nothing.
        if (answer) {
            return;
        }
        // Stored before the signal goes out, so whoever it wakes finds the answer in place.
        answer = std::move(result);
        settled->cancel();
    }
    void countFailure() {
        ++failures;
        // Only the last failure settles the check: with three services, two failures leave it open
        // and the third ends it as a success without data, not as an error.
        if (!answer && failures == total) {
            settle(Result<IpInfo>{std::nullopt, ResultType::success, {}});
        }
    }
};

QCoro::Task<> lookupOne(QNetworkAccessManager* client, IpLookupService service, TransferLimit limit,
                        std::shared_ptr<CheckState> state) {
    try {
        QNetworkRequest request{QUrl(service.url)};
        request.setRawHeader("User-Agent", Request::kBrowserUserAgent);
        request.setRawHeader("Accept", "application/json");
        HttpOptions options;
        options.cancelToken = state->token;
        options.limit(limit);
        auto sending = httpSend(*client, request, "GET", {}, options);
        const HttpResponse response = co_await sending;
        // Another service was faster, so this reply is dropped unparsed and uncounted.
        if (state->answer) {
            co_return;
        }
        // httpSend() accepts any 2xx status by default, so a 204 or a blank body gets this far and
        // has to count as a failure.
        if (response.statusCode == 200 && !response.data.trimmed().isEmpty()) {
            const Json body = parseBoundedJson<Json>(
                std::string_view(response.data.constData(), static_cast<std::size_t>(response.data.size())));
            // If parsing or read() throws, the handler below counts a failure and the other
            // services can still answer.
            state->settle(Result<IpInfo>::success(service.read(body)));
            co_return;
        }
        commonPrint().log(QStringLiteral("checkIp data empty"), LogLevel::info);
    } catch (const HttpError& error) {
        if (error.kind() == HttpErrorKind::cancel) {
            // Before there is an answer, a cancellation ends the whole check as an error at once,
            // without waiting for the other lookups.
            state->settle(Result<IpInfo>::error("cancelled"));
            co_return;
        }
        if (state->answer) {
            co_return;
        }
        commonPrint().log(QStringLiteral("checkIp error ") + error.describe(), LogLevel::warning);
    } catch (const std::exception& error) {
        if (state->answer) {
            co_return;
        }
        commonPrint().log(QStringLiteral("checkIp error ") + QString::fromUtf8(error.what()),
                          LogLevel::warning);
    }
    state->countFailure();
}

// Only http and https leave the client: the network stack would also read
// file: and data: addresses, and a stored profile or a pasted address must
// never turn a download into a local file read. Nothing is sent.
void requireWebAddress(const QString& url) {
    if (!StringExtension::isUrl(url)) {
        throw HttpError(HttpErrorKind::unknown,
                        QStringLiteral("only http and https addresses can be downloaded"));
    }
}

}  // namespace

Request::Request(RequestOptions options)
    : options_(std::move(options)),
      browser_(createNetworkAccessManager()),
      proxied_(createNetworkAccessManager()) {
    // currentEndpoints() dereferences this unchecked, so it must be filled before any request is
    // made.
    if (!options_.endpoints) {
        options_.endpoints = Endpoints::defaults();
    }
}

Request::~Request() = default;

const Endpoints& Request::currentEndpoints() const { return *options_.endpoints; }

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url, ProgressCallback onProgress,
                                                         std::shared_ptr<CancelToken> cancelToken) {
    // Stands outside the try so that its message reaches the caller as it is, instead of being
    // replaced by the general text below.
    requireWebAddress(url);
    const QUrl address(url);
    try {
        QNetworkRequest request{address};
        request.setRawHeader("User-Agent", networkContext()->userAgent().toUtf8());
        HttpOptions options;
        options.limit(options_.profileLimit);
        options.onReceiveProgress = std::move(onProgress);
        options.cancelToken = std::move(cancelToken);
        auto sending = httpSend(*proxied_, request, "GET", {}, options);
        co_return co_await sending;
    } catch (const HttpError& error) {
        commonPrint().log(QStringLiteral("getFileResponseForUrl error ") + error.describe(), LogLevel::info);
        // Only the message is swapped for a localized one; kind, status and headers survive, so a
        // 404 can still be told from a 500. The original text remains only in the log line above.
        // Other kinds, such as a timeout or a cancellation, pass on unchanged.
        if (error.kind() == HttpErrorKind::unknown) {
            throw HttpError(error.kind(), AppLocalizations().unknownNetworkError(), error.statusCode(),
                            error.headers());
        }
        if (error.kind() == HttpErrorKind::badResponse) {
            throw HttpError(error.kind(), AppLocalizations().networkException(), error.statusCode(),
                            error.headers());
        }
        throw;
    } catch (const std::exception& error) {
        commonPrint().log(QStringLiteral("getFileResponseForUrl error ") + QString::fromUtf8(error.what()) +
                              QStringLiteral(" (") + urlOrigin(address) + QLatin1Char(')'),
                          LogLevel::info);
        throw HttpError(HttpErrorKind::unknown, AppLocalizations().unknownNetworkError());
    }
}

// Unlike getFileResponseForUrl(), this neither logs nor rewords failures, and it can't be
// cancelled by the caller.
QCoro::Task<HttpResponse> Request::getTextResponseForUrl(QString url) {
    requireWebAddress(url);
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("User-Agent", networkContext()->userAgent().toUtf8());
    HttpOptions options;
    options.limit(options_.profileLimit);
    auto sending = httpSend(*proxied_, request, "GET", {}, options);
    co_return co_await sending;
}

// A token passed in is used up: it is cancelled as soon as there is an answer, so each check needs
// a fresh one.
QCoro::Task<Result<IpInfo>> Request::checkIp(std::shared_ptr<CancelToken> cancelToken) {
    if (!cancelToken) {
        cancelToken = CancelToken::create();
    }
    const std::vector<IpLookupService> services = currentEndpoints().ipLookup;
    auto state = std::make_shared<CheckState>();
    state->token = cancelToken;
    state->total = services.size();
    // With no lookup to count a failure, nothing would ever settle the state and the wait below
    // would not end.
    if (services.empty()) {
        co_return Result<IpInfo>{std::nullopt, ResultType::success, {}};
    }
    std::vector<QCoro::Task<>> lookups;
    for (const IpLookupService& service : services) {
        // A QCoro task starts running when called, so the lookups overlap. Each takes the size cap
        // of a list but its own, separate time limit.
        lookups.push_back(lookupOne(browser_.get(), service,
                                    {options_.listLimit.maxBytes, options_.ipLookupTimeout}, state));
    }
    // A lookup may already have settled the state during the loop. Its signal would then be past,
    // and waiting for it would hang.
    if (!state->answer) {
        co_await qCoro(state->settled.get(), &CancelToken::cancelled);
    }
    // The requests still running are aborted and their late outcomes ignored.
    // Each one is still waited for: an abort ends its reply at once, and no
    // lookup is left suspended on a reply that may outlive this call.
    cancelToken->cancel();
    for (const QCoro::Task<>& lookup : lookups) {
        co_await lookup;
    }
    co_return Result<IpInfo>(*state->answer);
}

// Yields the whole release document only when its version is above the installed one. An empty
// result means no newer version or a failed check; the caller can't tell which.
QCoro::Task<std::optional<Json>> Request::checkForUpdate() {
    try {
        QNetworkRequest request{QUrl(currentEndpoints().releaseFeed)};
        request.setRawHeader("User-Agent", kBrowserUserAgent);
        request.setRawHeader("Accept", "application/json");
        HttpOptions options;
        options.limit(options_.listLimit);
        auto sending = httpSend(*browser_, request, "GET", {}, options);
        const HttpResponse response = co_await sending;
        if (response.statusCode != 200) {
            co_return std::nullopt;
        }
        const Json document = parseBoundedJson<Json>(
            std::string_view(response.data.constData(), static_cast<std::size_t>(response.data.size())));
        // The order counts: the key is looked up only in an object and read only once it is known
        // to exist. The exception ends in the handler below, as a logged failure.
        if (!document.is_object() || !document.contains("tag_name") || !document["tag_name"].is_string()) {
            throw std::runtime_error("the release document has no tag_name");
        }
        QString tag = QString::fromStdString(document["tag_name"].get<std::string>());
        // A tag such as "v1.2.3" is compared as "1.2.3".
        tag.remove(QLatin1Char('v'));
        if (utils().compareVersions(tag, networkContext()->installedVersion()) > 0) {
            co_return document;
        }
        co_return std::nullopt;
    } catch (const HttpError& error) {
        Q_UNUSED(error);
        commonPrint().log(QStringLiteral("checkForUpdate failed"), LogLevel::warning);
    } catch (const std::exception& error) {
        Q_UNUSED(error);
        commonPrint().log(QStringLiteral("checkForUpdate failed"), LogLevel::warning);
    }
    co_return std::nullopt;
}

Request& request() { return ServiceSlot<Request>::require("request()"); }

}  // namespace brisel
