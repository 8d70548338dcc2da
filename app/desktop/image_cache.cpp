/*
 * Serves images by URL from a disk cache and refreshes them over HTTP when they are missing or
 * expired. A request returns a stream at once, and its work starts from the event loop: the cached
 * file is emitted first, and an entry still in date ends the stream there. Otherwise the address
 * is checked, fetched, written to disk and emitted as a second result before the stream closes.
 * Results travel back through one `done` callback, which carries either a file or an error text.
 * Lookup and storage meet through a hash of the fully encoded URL, so both sides must use that
 * same spelling.
 */
#include "app/desktop/image_cache.h"

#include "app/common/common_print.h"
#include "app/common/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace brisel {

namespace {

void logCache(const QString& text) { commonPrint().log(text, LogLevel::warning); }

// The suffix test starts with a dot, so "app.localhost" matches while "mylocalhost" does not.
bool isLocalhostName(const QString& host) {
    const QString h = host.toLower();
    return h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost"));
}

// Checks a URL's scheme and host; answers the refusal, or calls `ok` once the
// host's addresses are known to be acceptable.
void checkTarget(QObject* context, const QUrl& url, bool allowLoopback, std::function<void()> ok,
                 std::function<void(QString)> refused) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        refused(QStringLiteral("only http and https addresses are fetched"));
        return;
    }
    const QString host = url.host();
    if (host.isEmpty()) {
        refused(QStringLiteral("the address has no host"));
        return;
    }
    QHostAddress literal;
    // A literal address is judged directly and needs no name lookup.
    if (literal.setAddress(host)) {
        if (isRefusedAddress(literal, allowLoopback)) {
            refused(QStringLiteral("the address %1 is not fetched").arg(host));
        } else {
            ok();
        }
        return;
    }
    // Names for the local machine are decided here, without asking the resolver.
    if (isLocalhostName(host)) {
        if (allowLoopback) {
            ok();
        } else {
            refused(QStringLiteral("the address %1 is not fetched").arg(host));
        }
        return;
    }
    // The lookup is asynchronous, so `ok` or `refused` may run after this function has returned.
    // With `context` as receiver, neither runs once that object is destroyed.
    QHostInfo::lookupHost(host, context, [host, allowLoopback, ok, refused](const QHostInfo& info) {
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            refused(QStringLiteral("cannot resolve %1: %2").arg(host, info.errorString()));
            return;
        }
        // One refused address is enough to refuse the whole host, because the later connection may
        // pick any of the addresses.
        for (const QHostAddress& a : info.addresses()) {
            if (isRefusedAddress(a, allowLoopback)) {
                refused(QStringLiteral("the address %1 resolves to %2, which is not fetched")
                            .arg(host, a.toString()));
                return;
            }
        }
        ok();
    });
}

}  // namespace

std::unique_ptr<QNetworkAccessManager> createImageCacheNetworkManager() {
    return std::make_unique<QNetworkAccessManager>();
}

bool isRefusedAddress(const QHostAddress& address, bool allowLoopback) {
    QHostAddress a = address;
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped) a = QHostAddress(v4);
    // Loopback is settled before the other classes, so `allowLoopback` cannot open any of those.
    if (a.isLoopback()) return !allowLoopback;
    return a.isLinkLocal() || a.isNull() || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6 ||
           a.isMulticast() || a.isBroadcast();
}

// The factory runs once, here, and must not be empty. It is read from `options_`, which therefore
// has to stay declared before `network_`.
ImageCache::ImageCache(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(options_.networkFactory()) {}

// The hash gives a fixed name of 64 hex digits, whatever characters or length the URL has. The
// image lies under that name and its metadata beside it with ".json" added.
QString ImageCache::keyPath(const QString& url) const {
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(options_.dir).filePath(QString::fromLatin1(hash));
}

std::optional<CachedFile> ImageCache::lookup(const QString& url) const {
    const QString path = keyPath(url);
    QFile meta(path + QStringLiteral(".json"));
    // An entry needs both files; with either one missing it counts as not cached.
    if (!meta.exists() || !QFileInfo::exists(path)) return std::nullopt;
    if (!meta.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            ("cannot read " + meta.fileName() + ": " + meta.errorString()).toStdString());
    }
    const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
    // Text that is not a JSON object parses to an empty one and fails here too. The stored URL
    // must equal the requested one, which ties the metadata to this key.
    if (o.value(QStringLiteral("url")).toString() != url ||
        !o.value(QStringLiteral("validTill")).isDouble()) {
        throw std::runtime_error(("damaged cache entry " + meta.fileName()).toStdString());
    }
    const auto validTill =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(o.value(QStringLiteral("validTill")).toDouble()));
    return CachedFile{path, validTill};
}

std::optional<CachedFile> ImageCache::store(const QUrl& url, const QByteArray& body) const {
    const QString key = url.toString(QUrl::FullyEncoded);
    const QString path = keyPath(key);
    // With the default age of 30 days this adds 2,592,000 seconds to the present time.
    const QDateTime validTill = QDateTime::currentDateTimeUtc().addSecs(options_.maxAge.count());
    const QJsonObject o{{QStringLiteral("url"), key},
                        {QStringLiteral("validTill"), static_cast<double>(validTill.toMSecsSinceEpoch())}};
    try {
        ensurePrivateFolder(options_.dir);
        // The image goes first and the metadata last: if the second write fails for a new entry,
        // `lookup` finds no metadata and reports nothing cached.
        writeFileAtomically(path, body);
        writeFileAtomically(path + QStringLiteral(".json"), QJsonDocument(o).toJson(QJsonDocument::Compact));
    } catch (const FileWriteError&) {
        return std::nullopt;
    }
    return CachedFile{path, validTill};
}

FileStream* ImageCache::getFileStreamV2(const QString& url, std::function<void()> onDownloaded) {
    auto* stream = new FileStream(this);
    // Deletion is queued, so slots connected to `closed` can still use the stream. As a child of
    // the cache, it is also deleted with it.
    connect(stream, &FileStream::closed, stream, &QObject::deleteLater, Qt::QueuedConnection);
    // The zero timer lets the caller connect its slots before anything is emitted. If the stream
    // is deleted before that, `run` is not called.
    QTimer::singleShot(0, stream, [this, url, stream, onDownloaded] { run(url, stream, onDownloaded); });
    return stream;
}

void ImageCache::run(const QString& url, FileStream* stream, std::function<void()> onDownloaded) {
    const QString key = QUrl(url).toString(QUrl::FullyEncoded);
    std::optional<CachedFile> cached;
    try {
        cached = lookup(key);
    } catch (const std::exception& error) {
        // A damaged entry is treated like a missing one: the download below replaces it, and
        // `onDownloaded` then runs as for a first download.
        logCache(QStringLiteral("CacheManager: Failed to load cached file for %1 with error:\n%2")
                     .arg(url, QString::fromUtf8(error.what())));
    }
    // An expired file is emitted as well, so the view has an image while the new one loads, and
    // keeps it if the download fails.
    if (cached) stream->add(*cached);
    if (cached && cached->validTill >= QDateTime::currentDateTimeUtc()) {
        stream->close();
        return;
    }
    const bool hadCached = cached.has_value();
    // The stream may be deleted during the download, in which case the result is dropped and
    // `onDownloaded` is not called, though the file may already be stored.
    QPointer<FileStream> guard(stream);
    download(QUrl(url), [guard, url, hadCached, onDownloaded](std::optional<CachedFile> got, QString error) {
        if (!guard) return;
        if (got) {
            guard->add(*got);
            if (!hadCached && onDownloaded) onDownloaded();
        } else {
            logCache(QStringLiteral("CacheManager: Failed to download file from %1 with error:\n%2")
                         .arg(url, error));
        }
        guard->close();
    });
}

void ImageCache::download(const QUrl& url, std::function<void(std::optional<CachedFile>, QString)> done) {
    checkTarget(
        this, url, options_.allowLoopback, [this, url, done] { fetch(url, done); },
        [done](const QString& why) { done(std::nullopt, why); });
}

void ImageCache::fetch(const QUrl& url, std::function<void(std::optional<CachedFile>, QString)> done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(options_.timeout.count()));
    // Under this policy the reply waits at each redirect until `redirectAllowed` is emitted, which
    // leaves time for the asynchronous check.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Counted once per fetch: redirects add nothing, and an address refused beforehand never gets
    // here.
    ++requests_;
    QNetworkReply* reply = network_->get(request);
    // Shared by the handlers below, so that `finished` can tell an abort made here from a network
    // error.
    auto failure = std::make_shared<QString>();
    QPointer<QNetworkReply> guard(reply);
    // Every redirect target passes the same checks as the first address.
    connect(reply, &QNetworkReply::redirected, this, [this, guard, failure](const QUrl& target) {
        checkTarget(
            this, target, options_.allowLoopback,
            [guard] {
                // The name lookup can outlast the reply, for example after a timeout, hence the
                // guard.
                if (guard) emit guard->redirectAllowed();
            },
            [guard, failure](const QString& why) {
                *failure = QStringLiteral("redirect refused: ") + why;
                if (guard) guard->abort();
            });
    });
    const qint64 cap = options_.maxBytes;
    connect(reply, &QNetworkReply::downloadProgress, this,
            [guard, failure, cap](qint64 received, qint64 total) {
                // `total` is -1 while the size is unknown, so then the received count alone
                // decides. A declared size above the limit stops the transfer early.
                if (guard && (received > cap || total > cap)) {
                    *failure = QStringLiteral("the image is larger than %1 bytes").arg(cap);
                    // `abort` emits `finished` at once, so the reason must already be set.
                    guard->abort();
                }
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, failure, done] {
        reply->deleteLater();
        if (!failure->isEmpty()) {
            done(std::nullopt, *failure);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            done(std::nullopt, reply->errorString());
            return;
        }
        // A reply without a status code yields 0 and is refused by the range test.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) {
            done(std::nullopt, QStringLiteral("HTTP status %1").arg(status));
            return;
        }
        const QByteArray body = reply->readAll();
        if (body.size() > options_.maxBytes) {
            done(std::nullopt, QStringLiteral("the image is larger than %1 bytes").arg(options_.maxBytes));
            return;
        }
        // `url` is the address first asked for, even after redirects, so the next lookup with it
        // finds the entry.
        auto stored = store(url, body);
        done(stored, stored ? QString() : QStringLiteral("cannot write the cache entry"));
    });
}

}  // namespace brisel
