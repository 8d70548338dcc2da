#pragma once

// The icon images of the views, cached on disk in the home folder's cache
// area. A stream answers the cached file and, when it is missing or stale,
// the freshly downloaded one; failures are logged and never reach the
// stream, which then simply ends.

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

struct CachedFile {
    QString path;
    QDateTime validTill;
    bool operator==(const CachedFile&) const = default;
};

// The network managers of the cache. Until the process-wide HTTP factory is
// in place this makes a plain QNetworkAccessManager.
std::unique_ptr<QNetworkAccessManager> createImageCacheNetworkManager();

// Loopback, link-local, unspecified and multicast addresses are refused
// unless `allowLoopback` (then only loopback is let through).
bool isRefusedAddress(const QHostAddress& address, bool allowLoopback);

class FileStream : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool isClosed() const { return closed_; }

  signals:
    void file(const brisel::CachedFile& file);
    void closed();

  private:
    friend class ImageCache;
    void add(const CachedFile& f) { emit file(f); }
    void close() {
        closed_ = true;
        emit closed();
    }
    bool closed_ = false;
};

class ImageCache : public QObject {
    Q_OBJECT
  public:
    struct Options {
        QString dir;  // the cache folder
        std::chrono::seconds maxAge = std::chrono::hours(24 * 30);
        qint64 maxBytes = 8 * 1024 * 1024;  // per image
        std::chrono::milliseconds timeout = std::chrono::seconds(20);
        bool allowLoopback = false;  // tests and the offline run
        std::function<std::unique_ptr<QNetworkAccessManager>()> networkFactory =
            createImageCacheNetworkManager;
    };

    explicit ImageCache(Options options, QObject* parent = nullptr);

    // The stream of `url`: the cached file when there is one, then a fresh
    // download when nothing was cached or it is stale; `onDownloaded` after a
    // download that found nothing cached before. The stream deletes itself
    // after it closed; connect before returning to the event loop.
    FileStream* getFileStreamV2(const QString& url, std::function<void()> onDownloaded = {});

    // The cached file of `url`, valid or not; throws on an unreadable entry.
    std::optional<CachedFile> lookup(const QString& url) const;
    QString dir() const { return options_.dir; }
    // Requests sent so far (tests tell cache hits from downloads).
    int requestCount() const { return requests_; }

  private:
    void run(const QString& url, FileStream* stream, std::function<void()> onDownloaded);
    void download(const QUrl& url, std::function<void(std::optional<CachedFile>, QString)> done);
    void fetch(const QUrl& url, std::function<void(std::optional<CachedFile>, QString)> done);
    std::optional<CachedFile> store(const QUrl& url, const QByteArray& body) const;
    QString keyPath(const QString& url) const;

    Options options_;
    std::unique_ptr<QNetworkAccessManager> network_;
    int requests_ = 0;
};

}  // namespace brisel

Q_DECLARE_METATYPE(brisel::CachedFile)
