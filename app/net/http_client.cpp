#include "app/net/http_client.h"

#include "app/common/common_print.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>
#include <vector>

namespace brisel {

QString urlOrigin(const QUrl& url) {
    QString out = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return out + QLatin1Char(':') + QString::number(port);
}

void CancelToken::cancel() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    emit cancelled();
}

namespace {

// The proxy of every request: "DIRECT" or "PROXY localhost:<port>" from the
// NetworkContext snapshot, so any thread may ask.
class OmbrixHttpOverrides : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

    // The directive, logging "find <origin> proxy: <running>".
    static QString handleFindProxy(const QUrl& url, const NetworkContext& context);
    // The proxy the directive names.
    static QNetworkProxy proxyFor(const QUrl& url, const NetworkContext& context);
};

QNetworkProxy OmbrixHttpOverrides::proxyFor(const QUrl& url, const NetworkContext& context) {
    if (handleFindProxy(url, context) == QLatin1String("DIRECT")) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("localhost"),
                         static_cast<quint16>(context.mixedPort));
}

QString OmbrixHttpOverrides::handleFindProxy(const QUrl& url, const NetworkContext& context) {
    if (url.host() == QLatin1String("127.0.0.1")) {
        return QStringLiteral("DIRECT");
    }
    commonPrint().log(
        QStringLiteral("find %1 proxy: %2")
            .arg(urlOrigin(url), context.running ? QStringLiteral("true") : QStringLiteral("false")));
    if (context.running && !context.suspended) {
        return QStringLiteral("PROXY localhost:") + QString::number(context.mixedPort);
    }
    return QStringLiteral("DIRECT");
}

QList<QNetworkProxy> OmbrixHttpOverrides::queryProxy(const QNetworkProxyQuery& query) {
    QUrl url = query.url();
    if (url.isEmpty()) {
        url.setScheme(query.protocolTag().isEmpty() ? QStringLiteral("tcp") : query.protocolTag());
        url.setHost(query.peerHostName());
        url.setPort(query.peerPort());
    }
    return {proxyFor(url, *networkContext())};
}

}  // namespace

InstalledHttpOverrides::InstalledHttpOverrides() {
    QNetworkProxyFactory::setApplicationProxyFactory(new OmbrixHttpOverrides);
}

// Deletes ours and brings back Qt's.
InstalledHttpOverrides::~InstalledHttpOverrides() {
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

std::unique_ptr<QNetworkAccessManager> createNetworkAccessManager(QObject* parent) {
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<NetworkAccessManager>(parent);
    // Its own instance of the overrides: Qt's application-wide lookup never
    // asks a factory about "localhost", which must follow the context too.
    manager->setProxyFactory(new OmbrixHttpOverrides);
    manager->setAutoDeleteReplies(false);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return manager;
}

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

namespace {

constexpr qint64 kReadAhead = 256 * 1024;

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply) {
            reply->disconnect();
            if (!reply->isFinished()) {
                reply->abort();
            }
            reply->deleteLater();
        }
    }
};

// "64 MiB", "1.5 KiB", "300 bytes".
QString byteSizeText(qint64 bytes) {
    if (bytes >= (qint64{1} << 20)) {
        return QString::number(static_cast<double>(bytes) / (1 << 20), 'g', 4) + QStringLiteral(" MiB");
    }
    if (bytes >= 1024) {
        return QString::number(static_cast<double>(bytes) / 1024, 'g', 4) + QStringLiteral(" KiB");
    }
    return QString::number(bytes) + QStringLiteral(" bytes");
}

class ExchangeWait;

// The exchanges of one manager still waiting on their replies. A child of the
// manager, so it lasts as long as the manager does, past its replies.
class HttpExchanges : public QObject {
  public:
    explicit HttpExchanges(QNetworkAccessManager& manager) : QObject(&manager) {}

    static HttpExchanges& of(QNetworkAccessManager& manager) {
        for (QObject* child : manager.children()) {
            if (auto* exchanges = dynamic_cast<HttpExchanges*>(child)) {
                return *exchanges;
            }
        }
        return *new HttpExchanges(manager);
    }

    // The manager is going: no exchange starts on it any more.
    bool closed() const { return closed_; }
    void markClosed() { closed_ = true; }
    // Ends every waiting exchange as cancelled, now.
    void close();

    void add(ExchangeWait* wait) { waiting_.push_back(wait); }
    void remove(ExchangeWait* wait) { std::erase(waiting_, wait); }

  private:
    bool closed_ = false;
    std::vector<ExchangeWait*> waiting_;
};

// Waits for a reply to finish. Its end is taken on a later turn of the event
// loop, never inside the reply's own signal. When the manager goes first, the
// wait ends there and then: from NetworkAccessManager's destructor, after
// `cancel` has aborted the reply, which is still whole; or, with any other
// manager, as the reply itself is deleted (replyGone(): it may not be
// touched).
class ExchangeWait {
  public:
    ExchangeWait(QNetworkReply& reply, HttpExchanges& exchanges, std::function<void()> cancel)
        : reply_(&reply), exchanges_(&exchanges), cancel_(std::move(cancel)) {}
    ~ExchangeWait() { stopWaiting(); }
    ExchangeWait(const ExchangeWait&) = delete;
    ExchangeWait& operator=(const ExchangeWait&) = delete;

    // What the exchange awaits.
    auto ended() {
        struct Awaiter {
            ExchangeWait& wait;
            bool await_ready() const { return wait.reply_->isFinished(); }
            void await_suspend(std::coroutine_handle<> waiting) { wait.suspend(waiting); }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }

    bool replyGone() const { return replyGone_; }

    // The manager goes.
    void close() {
        QObject::disconnect(finished_);
        cancel_();
        wake();
    }

  private:
    void suspend(std::coroutine_handle<> waiting) {
        waiting_ = waiting;
        finished_ = QObject::connect(
            reply_, &QNetworkReply::finished, reply_, [this] { wake(); }, Qt::QueuedConnection);
        // No context object: called while the reply is being destroyed.
        gone_ = QObject::connect(reply_, &QObject::destroyed, [this] {
            replyGone_ = true;
            if (exchanges_) {
                exchanges_->markClosed();
            }
            wake();
        });
        exchanges_->add(this);
    }
    void stopWaiting() {
        QObject::disconnect(finished_);
        QObject::disconnect(gone_);
        if (exchanges_) {
            exchanges_->remove(this);
        }
    }
    // Nothing of this wait may be touched after the resumption: the
    // exchange may end, and the wait with it.
    void wake() {
        if (!waiting_) {
            return;
        }
        const std::coroutine_handle<> waiting = std::exchange(waiting_, {});
        stopWaiting();
        waiting.resume();
    }

    QNetworkReply* reply_;
    QPointer<HttpExchanges> exchanges_;
    std::function<void()> cancel_;
    std::coroutine_handle<> waiting_;
    QMetaObject::Connection finished_;
    QMetaObject::Connection gone_;
    bool replyGone_ = false;
};

void HttpExchanges::close() {
    closed_ = true;
    // Each ends and leaves the list; ending one may end others on the way.
    while (!waiting_.empty()) {
        waiting_.front()->close();
    }
}

// The reply's own error text with the address cut down to its origin.
QString safeErrorText(QNetworkReply& reply, const QUrl& url) {
    QString text = reply.errorString();
    const QString origin = urlOrigin(url);
    for (const QString& form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
        if (!form.isEmpty()) {
            text.replace(form, origin);
        }
    }
    if (!text.contains(origin)) {
        text += QStringLiteral(" (") + origin + QLatin1Char(')');
    }
    return text;
}

}  // namespace

NetworkAccessManager::~NetworkAccessManager() { HttpExchanges::of(*this).close(); }

QCoro::Task<HttpResponse> httpSend(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray verb,
                                   HttpBody body, HttpOptions options) {
    const QUrl url = request.url();
    HttpExchanges& exchanges = HttpExchanges::of(manager);
    if (exchanges.closed() || (options.cancelToken && options.cancelToken->isCancelled())) {
        throw HttpError(HttpErrorKind::cancel, QStringLiteral("cancelled (%1)").arg(urlOrigin(url)));
    }
    const auto accepts = [&](int status) {
        return options.acceptStatus ? options.acceptStatus(status) : (status >= 200 && status <= 299);
    };
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        body.device ? manager.sendCustomRequest(request, verb, body.device)
                    : manager.sendCustomRequest(request, verb, body.bytes));
    QNetworkReply* raw = reply.get();
    // The network thread reads no further ahead of us than this, so what the
    // cap cuts off does not pile up unseen in its buffer.
    raw->setReadBufferSize(kReadAhead);

    std::optional<HttpErrorKind> abortedAs;
    bool sent = false;
    bool uploadDone = body.device == nullptr && body.bytes.isEmpty();
    bool sinkFailed = false;
    bool deadlinePassed = false;
    bool overCap = false;
    qint64 received = 0;  // of an accepted reply
    qint64 refused = 0;   // of a refused reply, read and thrown away
    QByteArray data;
    auto abortAs = [&](HttpErrorKind kind) {
        if (!abortedAs && !raw->isFinished()) {
            abortedAs = kind;
            raw->abort();
        }
    };
    auto statusOf = [raw]() -> std::optional<int> {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    };
    const qint64 cap = options.maxBodyBytes;
    auto refuses = [&](std::optional<int> status) { return status && !accepts(*status); };
    // Keeps what an accepted reply brings, up to the cap; a refused reply's
    // body is counted and dropped.
    auto take = [&](const QByteArray& chunk) {
        if (chunk.isEmpty() || overCap) {
            return;
        }
        const std::optional<int> status = statusOf();
        if (refuses(status)) {
            refused += chunk.size();
            if (refused > transfer_limits::kRefusedBodyBytes) {
                abortAs(HttpErrorKind::badResponse);
            }
            return;
        }
        received += chunk.size();
        if (cap > 0 && received > cap) {
            overCap = true;
            abortAs(HttpErrorKind::tooLarge);
            return;
        }
        if (options.sink && status) {
            if (!sinkFailed && options.sink->write(chunk) != chunk.size()) {
                sinkFailed = true;
                abortAs(HttpErrorKind::unknown);
            }
        } else {
            data += chunk;
        }
    };

    QTimer connectTimer, idleTimer, totalTimer;
    for (QTimer* timer : {&connectTimer, &idleTimer, &totalTimer}) {
        timer->setSingleShot(true);
    }
    QObject::connect(&connectTimer, &QTimer::timeout, raw,
                     [&] { abortAs(HttpErrorKind::connectionTimeout); });
    QObject::connect(&idleTimer, &QTimer::timeout, raw, [&] {
        abortAs(uploadDone ? HttpErrorKind::receiveTimeout : HttpErrorKind::sendTimeout);
    });
    QObject::connect(&totalTimer, &QTimer::timeout, raw, [&] {
        deadlinePassed = !abortedAs && !raw->isFinished();
        abortAs(uploadDone ? HttpErrorKind::receiveTimeout : HttpErrorKind::sendTimeout);
    });
    if (options.connectTimeout.count() > 0) {
        connectTimer.start(options.connectTimeout);
    }
    if (options.totalTimeout.count() > 0) {
        totalTimer.start(options.totalTimeout);
    }
    if (options.idleTimeout.count() > 0) {
        idleTimer.start(options.idleTimeout);
    }
    auto progressed = [&] {
        if (!sent) {
            sent = true;
            connectTimer.stop();
        }
        if (options.idleTimeout.count() > 0) {
            idleTimer.start(options.idleTimeout);
        }
    };
    QObject::connect(raw, &QNetworkReply::requestSent, raw, progressed);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
        progressed();
        // A body announced larger than the cap is not waited for.
        const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
        const std::optional<int> status = statusOf();
        if (cap > 0 && announced.isValid() && announced.toLongLong() > cap && status && !refuses(status) &&
            raw->rawHeader("Content-Encoding").isEmpty()) {
            overCap = true;
            abortAs(HttpErrorKind::tooLarge);
        }
    });
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [&](qint64 done, qint64 total) {
        if (done > 0) {
            progressed();
        }
        if (total > 0 && done >= total) {
            uploadDone = true;
        }
        if (options.onSendProgress) {
            options.onSendProgress(done, total);
        }
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [&](qint64 done, qint64 total) {
        uploadDone = true;
        progressed();
        if (options.onReceiveProgress) {
            options.onReceiveProgress(done, total);
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] { take(raw->readAll()); });
    // Dropped before this frame ends, whatever way it ends.
    struct Disconnect {
        QMetaObject::Connection connection;
        ~Disconnect() { QObject::disconnect(connection); }
    } tokenLink;
    if (options.cancelToken) {
        tokenLink.connection = QObject::connect(options.cancelToken.get(), &CancelToken::cancelled, raw,
                                                [&] { abortAs(HttpErrorKind::cancel); });
    }

    ExchangeWait wait(*raw, exchanges, [&] { abortAs(HttpErrorKind::cancel); });
    co_await wait.ended();
    if (wait.replyGone()) {
        (void)reply.release();
        throw HttpError(HttpErrorKind::cancel, QStringLiteral("cancelled (%1)").arg(urlOrigin(url)));
    }
    if (raw->isOpen()) {
        take(raw->readAll());
    }

    HttpResponse response;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.statusCode = status.isValid() ? status.toInt() : 0;
    response.headers = raw->rawHeaderPairs();
    response.data = std::move(data);
    const QString origin = urlOrigin(url);
    if (sinkFailed) {
        throw HttpError(
            HttpErrorKind::unknown,
            QStringLiteral("cannot store the reply from %1: %2").arg(origin, options.sink->errorString()),
            response.statusCode);
    }
    if (overCap) {
        throw HttpError(
            HttpErrorKind::tooLarge,
            QStringLiteral("the reply from %1 is larger than the %2 allowed").arg(origin, byteSizeText(cap)),
            response.statusCode, response.headers);
    }
    if (deadlinePassed) {
        throw HttpError(*abortedAs, QStringLiteral("the exchange with %1 took longer than the %2 s allowed")
                                        .arg(origin)
                                        .arg(options.totalTimeout.count() / 1000.0));
    }
    if (abortedAs) {
        switch (*abortedAs) {
            case HttpErrorKind::badResponse:
                throw HttpError(HttpErrorKind::badResponse,
                                QStringLiteral("status %1 from %2").arg(response.statusCode).arg(origin),
                                response.statusCode, response.headers);
            case HttpErrorKind::cancel:
                throw HttpError(HttpErrorKind::cancel, QStringLiteral("cancelled (%1)").arg(origin));
            case HttpErrorKind::connectionTimeout:
                throw HttpError(*abortedAs, QStringLiteral("connection timed out after %1 ms (%2)")
                                                .arg(options.connectTimeout.count())
                                                .arg(origin));
            case HttpErrorKind::sendTimeout:
                throw HttpError(*abortedAs, QStringLiteral("sending timed out (%1)").arg(origin));
            default:
                throw HttpError(*abortedAs, QStringLiteral("receiving timed out (%1)").arg(origin));
        }
    }
    // A reply that ends before its announced length is broken, whatever the
    // connection said.
    const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && verb != "HEAD" && (!status.isValid() || accepts(response.statusCode)) &&
        received < announced.toLongLong() && raw->rawHeader("Content-Encoding").isEmpty()) {
        throw HttpError(HttpErrorKind::connectionError,
                        QStringLiteral("the reply from %1 ended after %2 of %3 bytes")
                            .arg(origin)
                            .arg(received)
                            .arg(announced.toLongLong()),
                        response.statusCode);
    }
    if (status.isValid() && !accepts(response.statusCode)) {
        throw HttpError(HttpErrorKind::badResponse,
                        QStringLiteral("status %1 from %2").arg(response.statusCode).arg(origin),
                        response.statusCode, response.headers);
    }
    // Errors of the connection, a proxy or the protocol fail the exchange
    // whatever its status; errors that only restate the status follow it.
    const int code = static_cast<int>(raw->error());
    const bool statusError = (code >= 201 && code < 300) || (code >= 401 && code < 500);
    if (raw->error() != QNetworkReply::NoError &&
        (!statusError || !(status.isValid() && accepts(response.statusCode)))) {
        const std::optional<int> statusCode = status.isValid() && !accepts(response.statusCode)
                                                  ? std::optional<int>(response.statusCode)
                                                  : std::nullopt;
        throw HttpError(httpErrorKindOf(raw->error(), statusCode), safeErrorText(*raw, url),
                        status.isValid() ? std::optional<int>(response.statusCode) : std::nullopt,
                        response.headers);
    }
    co_return response;
}

}  // namespace brisel
