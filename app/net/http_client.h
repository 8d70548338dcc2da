#pragma once

// Outgoing HTTP of the whole process, on Qt's QNetworkAccessManager on the
// UI thread:
//
// - createNetworkAccessManager(): the one factory of every manager the
//   client makes (downloads, IP check, update check, WebDAV, account); each
//   resolves its proxy through OmbrixHttpOverrides.
// - OmbrixHttpOverrides: the process-wide proxy factory, installed at start.
//   Loopback (the host "127.0.0.1") goes direct; everything else goes through
//   the core's mixed port while the proxy runs and is not suspended. It
//   answers from the NetworkContext snapshot, so any thread may ask.
// - httpSend(): one exchange with time limits, a cancellation token,
//   progress callbacks and failures as HttpError by kind.
//
// URLs are logged and put into error texts by scheme, host and port only:
// subscription addresses carry access tokens in their path or query.

#include "app/net/http_error.h"
#include "app/net/network_context.h"

#include <QByteArray>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

// "scheme://host:port" of a URL: what logs and error texts may show.
QString urlOrigin(const QUrl& url);

// A token the caller keeps to abandon requests; cancelling aborts every
// request that was given the token and is still running.
class CancelToken : public QObject {
    Q_OBJECT
  public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }
    void cancel();
    bool isCancelled() const { return cancelled_; }

  signals:
    void cancelled();

  private:
    bool cancelled_ = false;
};

class OmbrixHttpOverrides : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

    // "DIRECT" or "PROXY localhost:<port>", logging "find <origin> proxy: <running>".
    static QString handleFindProxy(const QUrl& url);
    static QString handleFindProxy(const QUrl& url, const NetworkContext& context);
    // The proxy the directive names.
    static QNetworkProxy proxyFor(const QUrl& url, const NetworkContext& context);
};

// Makes an OmbrixHttpOverrides the application's proxy factory while it
// lives; Qt's own factory is back once it goes.
class InstalledHttpOverrides {
  public:
    InstalledHttpOverrides();
    ~InstalledHttpOverrides();

    InstalledHttpOverrides(const InstalledHttpOverrides&) = delete;
    InstalledHttpOverrides& operator=(const InstalledHttpOverrides&) = delete;
};

// Every QNetworkAccessManager of the process comes from here. Managers
// resolve their proxy through OmbrixHttpOverrides, verify certificates as
// usual and keep their replies for the caller.
std::unique_ptr<QNetworkAccessManager> createNetworkAccessManager(QObject* parent = nullptr);

struct HttpResponse {
    int statusCode = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray data;

    // The first header of that name, any case.
    std::optional<QByteArray> header(const QByteArray& name) const;
    QString text() const { return QString::fromUtf8(data); }
};

using ProgressCallback = std::function<void(qint64 done, qint64 total)>;

struct HttpOptions {
    // Zero means no limit. The connect limit runs until the request has been
    // sent; the idle limit then fails an exchange that makes no progress
    // (sending or receiving) for that long; the total limit bounds it whole.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds idleTimeout{0};
    std::chrono::milliseconds totalTimeout{0};
    std::shared_ptr<CancelToken> cancelToken;
    // Bytes received of the announced total (-1 when none was announced).
    ProgressCallback onReceiveProgress;
    ProgressCallback onSendProgress;
    // When set, an accepted reply's body is written here as it arrives and
    // HttpResponse::data stays empty; nothing is written for other replies.
    QIODevice* sink = nullptr;
    // Statuses that count as success; default 200 to 299.
    std::function<bool(int)> acceptStatus;
};

struct HttpBody {
    QByteArray bytes;
    QIODevice* device = nullptr;  // streamed instead of `bytes` when set (kept open by the caller)
};

// Sends one request and waits for its whole reply. Throws HttpError.
QCoro::Task<HttpResponse> httpSend(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray verb,
                                   HttpBody body = {}, HttpOptions options = {});

}  // namespace brisel
