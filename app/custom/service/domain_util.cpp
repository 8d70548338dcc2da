/*
 * Finds a working base URL and the public info served there. init() first probes the URL kept in
 * the preferences; if that fails, resolveDomain() gathers candidates from the bootstrap lists, or
 * from DNS when those give none, and races probes against them. The first probe that succeeds sets
 * baseUrl_ and publicInfo_ and is stored for the next start. Single requests report failure as an
 * empty result, and only resolveDomain() turns a final failure into a DomainError.
 */
#include "app/custom/service/domain_util.h"

#include "app/common/async/future.h"
#include "app/common/bounded_json.h"
#include "app/common/common_print.h"
#include "app/custom/service/no_cookie_jar.h"
#include "app/custom/service/redirects.h"
#include "app/net/endpoints.h"
#include "app/net/http_client.h"

#include <QNetworkAccessManager>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <functional>
#include <vector>

namespace brisel {
namespace {

template <class T>
using Step = std::function<QCoro::Task<std::optional<T>>()>;

// Runs `step` up to `attempts` times; a result ends it at once, a failure
// waits pause, 2 x pause, ... before the next attempt.
template <class T>
QCoro::Task<std::optional<T>> retryAttempts(int attempts, std::chrono::milliseconds pause, Step<T> step) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Remembered in a flag because C++ does not allow co_await inside a catch handler, so the
        // pause has to come after it.
        bool failed = false;
        try {
            auto running = step();
            std::optional<T> result = co_await running;
            if (result) {
                co_return result;
            }
        } catch (const std::exception&) {
            failed = true;
        }
        // An attempt that ends empty without an exception is repeated at once. With three attempts
        // that all throw, the waits are one pause and then two, with none after the last.
        if (failed && attempt + 1 < attempts) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(pause * (1 << attempt));
            co_await wait;
        }
    }
    co_return std::nullopt;
}

// Starts every step at once; the first value that passes `success` wins.
// Nothing when all have ended without one or `limit` passes first; the
// others run on and are ignored.
template <class T>
QCoro::Task<std::optional<T>> raceFirstSuccess(std::vector<Step<T>> steps,
                                               std::function<bool(const T&)> success,
                                               std::chrono::milliseconds limit) {
    if (steps.empty()) {
        co_return std::nullopt;
    }
    Completer<std::optional<T>> result;
    auto left = std::make_shared<std::size_t>(steps.size());
    for (auto& step : steps) {
        // QCoro tasks start running when called and continue after the Task object is dropped, so
        // this loop launches all steps without waiting. What each one needs is passed as a
        // parameter and lives in its own frame, not in this function's.
        [](QCoro::Task<std::optional<T>> running, Completer<std::optional<T>> out,
           std::shared_ptr<std::size_t> count, std::function<bool(const T&)> passes) -> QCoro::Task<void> {
            std::optional<T> value;
            try {
                value = co_await running;
            } catch (const std::exception&) {
            }
            if (value && passes(*value)) {
                out.complete(std::move(value));
            } else if (--*count == 0) {
                out.complete(std::nullopt);
            }
        }(step(), result, left, success);
    }
    const int index = co_await whenAny(limit, result.future());
    // A negative index means that the limit passed before any result was set.
    if (index < 0) {
        co_return std::nullopt;
    }
    co_return result.future().result();
}

// Counts a request while it runs; outlives the discovery it belongs to.
class RunningRequest {
  public:
    explicit RunningRequest(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~RunningRequest() { --*count_; }
    RunningRequest(const RunningRequest&) = delete;
    RunningRequest& operator=(const RunningRequest&) = delete;

  private:
    std::shared_ptr<int> count_;
};

std::optional<Json> jsonObjectOf(const QByteArray& body) {
    // Malformed input comes back as a discarded value, checked below together with valid JSON that
    // is not an object, such as an array.
    const Json value = parseBoundedJsonOrDiscarded<Json>(body.cbegin(), body.cend());
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

DomainUtil::DomainUtil(DiscoveryConfig config, Preferences& preferences, DiscoveryTimings timings)
    : config_(std::move(config)),
      preferences_(preferences),
      timings_(timings),
      dns_(std::make_unique<DnsTxtHelper>(config_.dns, timings_.dns)),
      manager_(createNetworkAccessManager()) {
    // Replaces the default jar, which would keep cookies between requests. The manager is the
    // parent and deletes it.
    manager_->setCookieJar(new NoCookieJar(manager_.get()));
}

// Destroying dns_ aborts the DNS exchanges still open.
DomainUtil::~DomainUtil() = default;

bool DomainUtil::isTrustedCandidate(const QString& url) { return isTrustedAccountUrl(QUrl(url)); }

// Unlike DnsTxtHelper::parseUrls, this also puts each entry through isTrustedCandidate. Entries
// that fail are left out without spoiling the rest, and a list with none left counts as no list.
std::optional<QStringList> DomainUtil::parseBaseUrls(const QByteArray& body) {
    const auto document = jsonObjectOf(body);
    if (!document) {
        return std::nullopt;
    }
    const auto list = document->find("base_url");
    if (list == document->end() || !list->is_array()) {
        return std::nullopt;
    }
    QStringList out;
    for (const Json& item : *list) {
        const QString url = QString::fromStdString(item.is_string() ? item.get<std::string>() : item.dump());
        if ((url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) &&
            isTrustedCandidate(url)) {
            out.push_back(url);
        }
    }
    if (out.isEmpty()) {
        return std::nullopt;
    }
    return out;
}

std::optional<PublicInfo> DomainUtil::parsePublicInfo(const QByteArray& body) {
    const auto document = jsonObjectOf(body);
    if (!document) {
        return std::nullopt;
    }
    try {
        return PublicInfo::fromJson(*document);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> DomainUtil::loadCachedDomain() {
    const auto stored = preferences_.get(kCachedDomainKey);
    // A stored value of another type is treated as if nothing were cached.
    if (!stored || !stored->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(stored->get<std::string>());
}

void DomainUtil::cacheDomain(const QString& url) { preferences_.set(kCachedDomainKey, url.toStdString()); }

// Both members come from the same probe, so the URL and the info always describe the same
// candidate.
void DomainUtil::applyProbeResult(const ProbeResult& result) {
    baseUrl_ = result.url;
    publicInfo_ = result.publicInfo;
}

QCoro::Task<std::optional<QStringList>> DomainUtil::fetchFromEntrance(QString listUrl) {
    // The first URL is checked here, before anything is counted or sent; allowTarget hands the
    // same check to the redirect handling.
    if (!isTrustedAccountUrl(QUrl(listUrl))) {
        co_return std::nullopt;
    }
    const RunningRequest counted(running_);
    try {
        RedirectingRequest request;
        request.url = QUrl(listUrl);
        request.allowTarget = isTrustedAccountUrl;
        request.options.connectTimeout = timings_.probeConnect;
        request.options.idleTimeout = timings_.probeReceive;
        request.options.limit(timings_.listLimit);
        auto sending = sendFollowingRedirects(*manager_, request);
        const RedirectedResponse response = co_await sending;
        if (response.response.statusCode != 200) {
            co_return std::nullopt;
        }
        co_return parseBaseUrls(response.response.data);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ProbeResult>> DomainUtil::probeDomain(QString candidate) {
    // Also covers the cached URL that init() passes in: a stored value that no longer meets the
    // check is refused without a request.
    if (!isTrustedCandidate(candidate)) {
        co_return std::nullopt;
    }
    const RunningRequest counted(running_);
    try {
        RedirectingRequest request;
        request.url = QUrl(candidate + QStringLiteral("/api/v2/public"));
        request.allowTarget = isTrustedAccountUrl;
        request.options.connectTimeout = timings_.probeConnect;
        request.options.idleTimeout = timings_.probeReceive;
        request.options.limit(timings_.probeLimit);
        auto sending = sendFollowingRedirects(*manager_, request);
        const RedirectedResponse response = co_await sending;
        if (response.response.statusCode != 200) {
            co_return std::nullopt;
        }
        auto info = parsePublicInfo(response.response.data);
        if (!info) {
            co_return std::nullopt;
        }
        // Reports the candidate itself, not the address a redirect led to, so later requests start
        // from the listed URL again.
        co_return ProbeResult{candidate, std::move(*info)};
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QStringList>> DomainUtil::fetchDomainList() {
    std::vector<Step<QStringList>> steps;
    for (const QString& list : config_.bootstrapLists) {
        // The lambda only calls the coroutine and passes `list` by value. The running fetch
        // therefore holds its own copy and does not depend on the step, which is destroyed when
        // the race returns.
        steps.push_back([this, list] { return fetchFromEntrance(list); });
    }
    // With no bootstrap lists configured the race ends at once with nothing, and DNS is asked
    // straight away.
    auto racing = raceFirstSuccess<QStringList>(
        std::move(steps), [](const QStringList& urls) { return !urls.isEmpty(); }, timings_.listRace);
    std::optional<QStringList> fromLists = co_await racing;
    if (fromLists) {
        co_return fromLists;
    }
    auto asking = dns_->fetchBaseUrls();
    std::optional<QStringList> fromDns = co_await asking;
    if (!fromDns) {
        co_return std::nullopt;
    }
    // DnsTxtHelper checks only the scheme of its URLs, so the candidate check used for the
    // bootstrap lists is applied here.
    QStringList trusted;
    for (const QString& url : *fromDns) {
        if (isTrustedCandidate(url)) {
            trusted.push_back(url);
        }
    }
    if (trusted.isEmpty()) {
        co_return std::nullopt;
    }
    co_return trusted;
}

QCoro::Task<std::optional<ProbeResult>> DomainUtil::raceDomains(QStringList candidates) {
    std::vector<Step<ProbeResult>> steps;
    for (const QString& candidate : candidates) {
        steps.push_back([this, candidate] { return probeDomain(candidate); });
    }
    // The winner is the candidate whose probe succeeds first, not the one listed first, so the
    // order of the list carries no preference.
    auto racing = raceFirstSuccess<ProbeResult>(
        std::move(steps), [](const ProbeResult& result) { return !result.url.isEmpty(); },
        timings_.probeRace);
    co_return co_await racing;
}

QCoro::Task<QString> DomainUtil::resolveDomain() {
    // One attempt covers the bootstrap lists and the DNS lookup together, so a repeat starts with
    // the lists again.
    auto listing = retryAttempts<QStringList>(3, timings_.retryPause, [this] { return fetchDomainList(); });
    const std::optional<QStringList> candidates = co_await listing;
    if (!candidates || candidates->isEmpty()) {
        throw DomainError(kNoEntrance);
    }
    // The same list serves all three probe rounds; it is not fetched again between them. The step
    // captures a copy, so each round starts from the full list.
    const QStringList list = *candidates;
    auto racing =
        retryAttempts<ProbeResult>(3, timings_.retryPause, [this, list] { return raceDomains(list); });
    const std::optional<ProbeResult> winner = co_await racing;
    if (!winner) {
        throw DomainError(kNoCandidate);
    }
    // Reached only with a successful probe, so a failed discovery leaves the previous base URL,
    // info and cached entry as they were.
    applyProbeResult(*winner);
    cacheDomain(winner->url);
    co_return QString(winner->url);
}

QCoro::Task<void> DomainUtil::init() {
    const std::optional<QString> cached = loadCachedDomain();
    if (cached && !cached->isEmpty()) {
        const QString url = *cached;
        auto probing =
            retryAttempts<ProbeResult>(2, timings_.retryPause, [this, url] { return probeDomain(url); });
        const std::optional<ProbeResult> result = co_await probing;
        if (result) {
            applyProbeResult(*result);
            cacheDomain(result->url);
            co_return;
        }
    }
    // Runs when nothing is cached or the cached URL failed. Its DomainError is not caught here and
    // reaches whoever awaits init().
    auto resolving = resolveDomain();
    co_await resolving;
}

}  // namespace brisel
