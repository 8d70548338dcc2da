#pragma once

// Finding the account backend. The remembered base URL (preference
// "curDomain") is tried first; otherwise candidate base URLs come from the
// bootstrap lists (all fetched at once, the first non-empty list wins) or,
// when none answers, from DNS TXT records; every candidate is probed at once
// on the public-info route and the first to answer with a readable document
// wins. The winner becomes the base URL of every account request and is
// remembered; its public information is kept for the account pages.
//
// Only what can be trusted is taken: candidates, the remembered URL and the
// hops of a probe's redirects must be https, except on loopback hosts.
// Discovery's requests carry no account headers and no cookies.
//
// Failures leave as DomainError with one of two messages; its text form is
// "Exception: " and the message.

#include "app/custom/models/public_info.h"
#include "app/custom/service/dns_txt_helper.h"
#include "app/net/http_client.h"
#include "app/prefs/preferences.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brisel {

class DomainError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
    QString describe() const { return QStringLiteral("Exception: ") + message(); }
};

struct DiscoveryConfig {
    QStringList bootstrapLists;
    DnsLookupConfig dns;
};

struct DiscoveryTimings {
    std::chrono::milliseconds listRace{10000};
    std::chrono::milliseconds probeRace{15000};
    std::chrono::milliseconds probeConnect{10000};
    std::chrono::milliseconds probeReceive{10000};
    // Each bootstrap list and each probe, whole.
    TransferLimit listLimit = transfer_limits::kList;
    TransferLimit probeLimit = transfer_limits::kApi;
    // The pause after a failed attempt is this, doubled after each failure.
    std::chrono::milliseconds retryPause{1000};
    DnsTimings dns{};
};

struct ProbeResult {
    QString url;  // the candidate exactly as listed
    PublicInfo publicInfo;
};

class DomainUtil {
  public:
    static constexpr const char* kCachedDomainKey = "curDomain";
    static constexpr const char* kNoEntrance = "域名解析失败：所有入口均不可用";
    static constexpr const char* kNoCandidate = "域名解析失败：所有候选域名均不可用";

    DomainUtil(DiscoveryConfig config, Preferences& preferences, DiscoveryTimings timings = {});
    ~DomainUtil();
    DomainUtil(const DomainUtil&) = delete;
    DomainUtil& operator=(const DomainUtil&) = delete;

    // The remembered base URL when it still answers, else resolveDomain().
    // Throws DomainError.
    QCoro::Task<void> init();
    // Candidates, then the race of their probes. Throws DomainError.
    QCoro::Task<QString> resolveDomain();

    // Empty until discovery has succeeded.
    const QString& baseUrl() const { return baseUrl_; }
    const std::optional<PublicInfo>& publicInfo() const { return publicInfo_; }
    // The account pages' fresher copy.
    void setPublicInfo(PublicInfo info) { publicInfo_ = std::move(info); }

    // The steps, for their own tests.
    QCoro::Task<std::optional<QStringList>> fetchDomainList();
    QCoro::Task<std::optional<QStringList>> fetchFromEntrance(QString listUrl);
    QCoro::Task<std::optional<ProbeResult>> raceDomains(QStringList candidates);
    QCoro::Task<std::optional<ProbeResult>> probeDomain(QString candidate);

    // The base URLs of a bootstrap document that may be used: http(s) texts
    // in order, then only https ones or loopback http ones; none when empty.
    static std::optional<QStringList> parseBaseUrls(const QByteArray& body);
    static std::optional<PublicInfo> parsePublicInfo(const QByteArray& body);
    static bool isTrustedCandidate(const QString& url);

    // Requests and DNS exchanges still running: the losers of a race run on
    // until their own limits end them.
    int runningRequests() const { return *running_ + dns_->runningExchanges(); }

  private:
    std::optional<QString> loadCachedDomain();
    void cacheDomain(const QString& url);
    void applyProbeResult(const ProbeResult& result);

    DiscoveryConfig config_;
    Preferences& preferences_;
    DiscoveryTimings timings_;
    QString baseUrl_;
    std::optional<PublicInfo> publicInfo_;
    std::unique_ptr<DnsTxtHelper> dns_;
    std::shared_ptr<int> running_ = std::make_shared<int>(0);
    // Last, so it goes first: the requests still running (the losers of a
    // race) end as cancelled as it goes, while the rest is whole.
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace brisel
