#pragma once

// Outgoing HTTP of the whole process, on Qt's QNetworkAccessManager on the
// UI thread:
//
// - createNetworkAccessManager(): the one factory of every manager the
//   client makes (downloads, IP check, update check, WebDAV, account); each
//   resolves its proxy through its own instance of the overrides (its
//   proxyFactory()).
// - The overrides (OmbrixHttpOverrides in the source): the process-wide
//   proxy factory, installed at start by InstalledHttpOverrides. Loopback (the host "127.0.0.1") goes direct;
//   everything else goes through the core's mixed port while the proxy runs and is not suspended. It answers
//   from the NetworkContext snapshot, so any thread may ask.
// - httpSend(): one exchange with time limits, a size cap, a cancellation
//   token, progress callbacks and failures as HttpError by kind.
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

// Makes the overrides the application's proxy factory while it lives; Qt's
// own factory is back once it goes.
class InstalledHttpOverrides {
  public:
    InstalledHttpOverrides();
    ~InstalledHttpOverrides();

    InstalledHttpOverrides(const InstalledHttpOverrides&) = delete;
    InstalledHttpOverrides& operator=(const InstalledHttpOverrides&) = delete;
};

// The manager createNetworkAccessManager() makes. As it goes, every exchange
// still waiting on one of its replies ends as cancelled there and then, while
// its reply is still whole; an exchange started on it after that fails as
// cancelled at once. (A reply's end reaches the exchange waiting on it on a
// later turn of the event loop, and a manager deletes its replies with it:
// without this, the exchange would wait for good.)
class NetworkAccessManager : public QNetworkAccessManager {
  public:
    using QNetworkAccessManager::QNetworkAccessManager;
    ~NetworkAccessManager() override;
};

// Every QNetworkAccessManager of the process comes from here. Managers
// resolve their proxy through the overrides, verify certificates as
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

// The most a reply's body may hold and how long the whole exchange may take.
struct TransferLimit {
    qint64 maxBytes = 0;
    std::chrono::milliseconds deadline{0};
};

// Every request fetches under one of these, by what it fetches.
namespace transfer_limits {
using namespace std::chrono_literals;
// Bootstrap lists, discovery probes, IP lookups, the release feed and the
// WebDAV replies that carry no file.
inline constexpr TransferLimit kList{qint64{1} << 20, 30s};
// Account API replies.
inline constexpr TransferLimit kApi{qint64{8} << 20, 90s};
// Subscription profiles and imported configuration texts.
inline constexpr TransferLimit kProfile{qint64{64} << 20, 5min};
// Backup archives to and from WebDAV.
inline constexpr TransferLimit kArchive{qint64{512} << 20, 30min};
// How much of a refused reply's body is read (and thrown away) before the
// connection is dropped: enough for an error page on a kept-alive connection.
inline constexpr qint64 kRefusedBodyBytes = 64 * 1024;
}  // namespace transfer_limits

struct HttpOptions {
    // Zero means no limit. The connect limit runs until the request has been
    // sent; the idle limit then fails an exchange that makes no progress
    // (sending or receiving) for that long; the total limit bounds it whole.
    // Unless told otherwise an exchange gets the limits of a list.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds idleTimeout{0};
    std::chrono::milliseconds totalTimeout{transfer_limits::kList.deadline};
    // An accepted reply whose body passes this many bytes (what the server
    // announces or what arrives) fails with HttpErrorKind::tooLarge; zero
    // means no cap. A refused reply's body is never kept: past
    // transfer_limits::kRefusedBodyBytes the connection is dropped.
    qint64 maxBodyBytes = transfer_limits::kList.maxBytes;
    std::shared_ptr<CancelToken> cancelToken;
    // Bytes received of the announced total (-1 when none was announced).
    ProgressCallback onReceiveProgress;
    ProgressCallback onSendProgress;
    // When set, an accepted reply's body is written here as it arrives and
    // HttpResponse::data stays empty; nothing is written for other replies.
    QIODevice* sink = nullptr;
    // Statuses that count as success; default 200 to 299.
    std::function<bool(int)> acceptStatus;

    // Sets the total limit and the size cap together.
    void limit(TransferLimit l) {
        totalTimeout = l.deadline;
        maxBodyBytes = l.maxBytes;
    }
};

struct HttpBody {
    QByteArray bytes;
    QIODevice* device = nullptr;  // streamed instead of `bytes` when set (kept open by the caller)
};

// Sends one request and waits for its whole reply. Throws HttpError. When
// the manager goes first, the exchange ends as cancelled as it goes: at once
// for a NetworkAccessManager; for any other manager, which deletes its replies
// before anything else, as its reply is deleted.
QCoro::Task<HttpResponse> httpSend(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray verb,
                                   HttpBody body = {}, HttpOptions options = {});

}  // namespace brisel
