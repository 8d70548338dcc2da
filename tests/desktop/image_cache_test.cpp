/*
 * Runs ImageCache against a small HTTP server on the loopback address and checks what it stores,
 * serves again and refuses. Each test asks for an address through collect, which turns the signals
 * of a FileStream into a plain list of files once the stream has closed. The server counts the
 * requests it answers, and that count tells a cache hit from a download. Everything runs on one
 * event loop, so the server can only answer while collect is waiting.
 */
#include "app/desktop/image_cache.h"

#include "tests/support/test_util.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// A loopback HTTP server: "/icon.png" answers an image body, "/big" a body
// over the cap, "/hop" a redirect to the link-local range, anything else 404.
class IconServer : public QObject {
  public:
    IconServer() {
        // No port is given, so the system picks a free one and url() reads it back.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    int requests = 0;
    QByteArray icon = "\x89PNG fake icon bytes";

  private:
    void answer(QTcpSocket* s) {
        // A request can arrive in several pieces. They are gathered per socket until the blank
        // line that ends the headers, and only then is the request counted and answered.
        buffer_[s] += s->readAll();
        if (!buffer_[s].contains("\r\n\r\n")) return;
        const QByteArray line = buffer_[s].left(buffer_[s].indexOf("\r\n"));
        buffer_.remove(s);
        ++requests;
        // The second word of the request line, so "GET /icon.png HTTP/1.1" gives "/icon.png". A
        // line without one gives an empty path and ends as a 404.
        const QByteArray path = line.split(' ').value(1);
        QByteArray status = "404 Not Found";
        QByteArray body = "missing";
        QByteArray extra;
        if (path == "/icon.png") {
            status = "200 OK";
            body = icon;
        } else if (path == "/big") {
            status = "200 OK";
            // 65536 bytes, four times the 16384 that options() allows.
            body = QByteArray(64 * 1024, 'x');
        } else if (path == "/hop") {
            status = "302 Found";
            extra = "Location: http://169.254.10.10/icon.png\r\n";
            body.clear();
        }
        // The extra header brings its own line end, so the same text closes the headers with or
        // without it.
        s->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n" + extra + "\r\n" + body);
        // Closes only after the pending bytes are written, so the body is not cut off.
        s->disconnectFromHost();
    }
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffer_;
};

struct Collected {
    std::vector<CachedFile> files;
    bool closed = false;
};

Collected collect(ImageCache& cache, const QString& url, int* downloaded = nullptr) {
    // Shared with the slots, so a signal that arrives after a timed-out wait still writes to live
    // memory.
    auto result = std::make_shared<Collected>();
    FileStream* stream = cache.getFileStreamV2(url, [downloaded] {
        if (downloaded) ++*downloaded;
    });
    // The slots are connected after the request has been made, so the stream must not emit before
    // control returns to the event loop.
    QObject::connect(stream, &FileStream::file,
                     [result](const CachedFile& f) { result->files.push_back(f); });
    QObject::connect(stream, &FileStream::closed, [result] { result->closed = true; });
    EXPECT_TRUE(test::waitFor([&] { return result->closed; })) << url.toStdString();
    return *result;
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ImageCacheTest : public ::testing::Test {
  protected:
    // Each cache made from these options uses the same folder within a test, which lets a second
    // object find what the first one stored.
    ImageCache::Options options(bool allowLoopback = true) {
        ImageCache::Options o;
        o.dir = dir.filePath(QStringLiteral("cache/images"));
        o.allowLoopback = allowLoopback;
        o.maxBytes = 16 * 1024;
        o.timeout = std::chrono::seconds(10);
        return o;
    }
    QTemporaryDir dir;
    IconServer server;
};

TEST_F(ImageCacheTest, CachedIconIsServedWithoutARequest) {
    ImageCache cache(options());
    int downloaded = 0;
    const auto first = collect(cache, server.url("/icon.png"), &downloaded);
    ASSERT_EQ(first.files.size(), 1u);
    EXPECT_EQ(contentOf(first.files[0].path), server.icon);
    EXPECT_EQ(downloaded, 1);
    EXPECT_EQ(server.requests, 1);

    const auto second = collect(cache, server.url("/icon.png"), &downloaded);
    ASSERT_EQ(second.files.size(), 1u);
    // The same file is handed out again, and neither the server count nor the download callback
    // moves.
    EXPECT_EQ(second.files[0], first.files[0]);
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(downloaded, 1);

    // A new cache object over the same folder finds the entry too.
    ImageCache again(options());
    EXPECT_EQ(collect(again, server.url("/icon.png")).files.size(), 1u);
    EXPECT_EQ(server.requests, 1);
}

TEST_F(ImageCacheTest, StaleIconIsFetchedAgain) {
    auto o = options();
    // With a negative limit even an entry of age zero is too old, so the test needs no waiting.
    o.maxAge = std::chrono::seconds(-60);  // stale as soon as stored
    ImageCache cache(o);
    int downloaded = 0;
    collect(cache, server.url("/icon.png"), &downloaded);
    server.icon = "new icon bytes";
    const auto again = collect(cache, server.url("/icon.png"), &downloaded);
    ASSERT_EQ(again.files.size(), 2u);  // the stale file first, then the fresh one
    EXPECT_EQ(contentOf(again.files[1].path), QByteArray("new icon bytes"));
    EXPECT_EQ(server.requests, 2);
    EXPECT_EQ(downloaded, 1);  // only when nothing was cached before
}

TEST_F(ImageCacheTest, FailuresEndTheStreamWithoutAFile) {
    ImageCache cache(options());
    ImageCache strict(options(false));
    struct Case {
        const char* name;
        ImageCache* cache;
        QString url;
        int requestsAfter;
    };
    // The request counts are running totals. The first three rows reach the server once each; from
    // the fourth on the total stays at 3, because those addresses are refused or lead elsewhere.
    // The row for "/icon.png" would raise it to 4 if the strict cache fetched it.
    const Case cases[] = {
        {"not found", &cache, server.url("/missing"), 1},
        {"over the size cap", &cache, server.url("/big"), 2},
        {"redirect into link-local", &cache, server.url("/hop"), 3},
        {"not http", &cache, QStringLiteral("ftp://127.0.0.1/icon.png"), 3},
        {"file address", &cache, QStringLiteral("file:///etc/passwd"), 3},
        {"link-local", &cache, QStringLiteral("http://169.254.1.1/icon.png"), 3},
        {"loopback not allowed", &strict, server.url("/icon.png"), 3},
        {"localhost not allowed", &strict, QStringLiteral("http://localhost:1/icon.png"), 3},
        {"v6 loopback not allowed", &strict, QStringLiteral("http://[::1]:1/icon.png"), 3},
        {"unreachable port", &cache, QStringLiteral("http://127.0.0.1:1/icon.png"), 3},
    };
    for (const Case& c : cases) {
        const auto got = collect(*c.cache, c.url);
        EXPECT_TRUE(got.files.empty()) << c.name;
        EXPECT_TRUE(got.closed) << c.name;
        EXPECT_EQ(server.requests, c.requestsAfter) << c.name;
    }
    EXPECT_EQ(strict.requestCount(), 0);
}

TEST(ImageCacheAddresses, RefusedAddressTable) {
    struct Case {
        const char* address;
        bool refusedStrict;
        bool refusedAllowingLoopback;
    };
    // Allowing loopback lifts the refusal for the whole 127 range, for ::1 and for the IPv4
    // address mapped into IPv6. Link-local, unspecified and multicast addresses stay refused
    // either way.
    const Case cases[] = {
        {"127.0.0.1", true, false},        {"127.5.5.5", true, false},  {"::1", true, false},
        {"::ffff:127.0.0.1", true, false}, {"169.254.3.4", true, true}, {"fe80::1", true, true},
        {"0.0.0.0", true, true},           {"224.0.0.1", true, true},   {"93.184.216.34", false, false},
        {"2001:db8::1", false, false},
    };
    for (const Case& c : cases) {
        const QHostAddress a(QString::fromLatin1(c.address));
        EXPECT_EQ(isRefusedAddress(a, false), c.refusedStrict) << c.address;
        EXPECT_EQ(isRefusedAddress(a, true), c.refusedAllowingLoopback) << c.address;
    }
}

}  // namespace
}  // namespace brisel
