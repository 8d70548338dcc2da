// The loopback stand-ins driven by Qt's own HTTP client, as the client code
// meets them.

#include "net_standin/http_server.h"
#include "net_standin/webdav_server.h"
#include "tests/support/standin_requests.h"
#include "tests/support/test_util.h"

#include <QAuthenticator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using brisel::test::waitFor;
using net_standin::HttpServer;
using net_standin::Reply;
using net_standin::Request;
using net_standin::WebDavServer;

// Holds values copied out of a reply, so they outlive it. A status of 0 means no HTTP status line
// arrived.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
};

class StandinTest : public ::testing::Test {
  protected:
    // Without this, a proxy configured for the application or system could take the loopback
    // requests.
    StandinTest() { manager.setProxy(QNetworkProxy::NoProxy); }

    // Takes the verb as bytes, so WebDAV methods such as MKCOL work too. The manager does not
    // delete the reply by default: the caller must.
    QNetworkReply* send(const QByteArray& verb, const QString& url, const QByteArray& body = {},
                        QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        QNetworkRequest request{QUrl(url)};
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        return manager.sendCustomRequest(request, verb, body);
    }

    // Sends and waits until the reply finishes, then copies everything out before the unique_ptr
    // deletes it. A timeout records a failure but still returns whatever the reply holds, so
    // callers' own checks run as well.
    Answer exchange(const QByteArray& verb, const QString& url, const QByteArray& body = {},
                    QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        std::unique_ptr<QNetworkReply> reply(send(verb, url, body, headers));
        EXPECT_TRUE(waitFor([&] { return reply->isFinished(); }));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                reply->readAll(), reply->rawHeaderPairs()};
    }

    QNetworkAccessManager manager;
};

TEST_F(StandinTest, RoutesByMethodAndPathAndRecordsWhatItSaw) {
    HttpServer server;
    server.route("GET", "/exact", [](const Request&) { return Reply::text(200, "exact"); });
    // The star stands for any method in the first argument and any remaining path in the second.
    // The handler sees the path without its query, so "/any/deeper?x=1" is echoed as
    // "/any/deeper".
    server.route("*", "/any/*", [](const Request& r) { return Reply::text(201, r.method + " " + r.path); });
    const QString base = QString::fromStdString(server.baseUrl());

    EXPECT_EQ(exchange("GET", base + "/exact").body, "exact");
    const Answer any = exchange("PROPFIND", base + "/any/deeper?x=1", "payload", {{"X-Test", "yes"}});
    EXPECT_EQ(any.status, 201);
    EXPECT_EQ(any.body, "PROPFIND /any/deeper");
    // The path has a route but not for POST, and the answer is 404 rather than 405. Unrouted
    // requests are still recorded, which makes this the third one below.
    EXPECT_EQ(exchange("POST", base + "/exact").status, 404);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].method, "PROPFIND");
    EXPECT_EQ(seen[1].target, "/any/deeper?x=1");
    EXPECT_EQ(seen[1].query, "x=1");
    EXPECT_EQ(seen[1].body, "payload");
    // Sent as X-Test and looked up as x-TEST: header lookup ignores case.
    EXPECT_EQ(seen[1].header("x-TEST"), std::optional<std::string>("yes"));
    // Only a lower bound, because the client may reuse one kept-alive connection for several
    // requests.
    EXPECT_GE(server.connectionCount(), 1u);
}

TEST_F(StandinTest, SendsChunkedBodiesAndHeadersAsScripted) {
    HttpServer server;
    const std::string big(100000, 'c');
    server.route("GET", "/chunked", [&](const Request&) {
        Reply reply = Reply::text(200, big);
        // 100000 bytes do not divide evenly by 4096: 24 full chunks make 98304 bytes and 1696
        // remain, so a short last chunk is covered too.
        reply.chunkSize = 4096;
        reply.withHeader("Subscription-Userinfo", "upload=1");
        return reply;
    });
    const Answer answer = exchange("GET", QString::fromStdString(server.baseUrl()) + "/chunked");
    EXPECT_EQ(answer.body.size(), 100000);
    bool chunked = false, custom = false;
    for (const auto& [name, value] : answer.headers) {
        // Qt has already decoded the body but still lists the transfer header. Names are lowered
        // first because their case is not significant.
        chunked |= name.toLower() == "transfer-encoding" && value == "chunked";
        custom |= name.toLower() == "subscription-userinfo" && value == "upload=1";
    }
    EXPECT_TRUE(chunked);
    EXPECT_TRUE(custom);
}

TEST_F(StandinTest, SilenceNoticesTheClientLeavingAndDropEndsTheConnection) {
    HttpServer server;
    server.route("GET", "/silent", [](const Request&) { return Reply::silence(); });
    server.route("GET", "/drop", [](const Request&) { return Reply::dropped(); });
    const QString base = QString::fromStdString(server.baseUrl());

    // Uses send, not exchange, because this reply never finishes by itself.
    QNetworkReply* silent = send("GET", base + "/silent");
    // The request must have reached the server before the abort; otherwise there might be no
    // recorded entry whose peerClosed could change.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    EXPECT_FALSE(server.requests()[0].peerClosed);
    silent->abort();
    silent->deleteLater();
    EXPECT_TRUE(brisel::test::waitForRequests(server, [](const auto& seen) { return seen[0].peerClosed; }));

    const Answer dropped = exchange("GET", base + "/drop");
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    // No status line was received, so the attribute is unset and converts to 0.
    EXPECT_EQ(dropped.status, 0);
}

TEST_F(StandinTest, DelaysTheReply) {
    HttpServer server;
    server.route("GET", "/late", [](const Request&) { return Reply::text(200, "late").after(300ms); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(exchange("GET", QString::fromStdString(server.baseUrl()) + "/late").body, "late");
    // The clock started before the request, so it covers the whole delay. There is no upper bound,
    // as that would depend on the machine's load.
    EXPECT_GE(clock.elapsed(), 300);
}

TEST_F(StandinTest, SendsARepeatedHeaderEachTimeAndListensOnAGivenPort) {
    std::uint16_t port = 0;
    {
        // The probe learns a free port and releases it at the end of the scope, so that the next
        // server can bind it.
        HttpServer probe;
        port = probe.port();
    }
    HttpServer server(port);
    EXPECT_EQ(server.port(), port);
    server.route("GET", "/cookies", [](const Request&) {
        return Reply::text(200, "ok")
            .withHeader("Set-Cookie", "a=1; Path=/")
            .withHeader("Set-Cookie", "b=2; Path=/");
    });
    const Answer answer = exchange("GET", QString::fromStdString(server.baseUrl()) + "/cookies");
    // Joining with a newline makes both forms look alike: one entry "a=1; Path=/\nb=2; Path=/" and
    // two separate entries give the same text.
    QList<QByteArray> cookies;
    for (const auto& [name, value] : answer.headers) {
        if (name.toLower() == "set-cookie") cookies.push_back(value);
    }
    // Qt joins repeated headers; either way both values arrive.
    EXPECT_TRUE(cookies.join('\n').contains("a=1; Path=/"));
    EXPECT_TRUE(cookies.join('\n').contains("b=2; Path=/"));
}

TEST_F(StandinTest, KeepsNoRequestsWhenRecordingIsOffAndServesManyConnections) {
    HttpServer server;
    server.setRecording(false);
    server.route("GET", "/n",
                 [](const Request&) { return Reply::text(200, "n").withHeader("Connection", "close"); });
    for (int i = 0; i < 50; ++i) {
        QNetworkRequest request(QUrl(QString::fromStdString(server.baseUrl()) + "/n"));
        // Both sides ask for the connection to be closed, so the loop opens new ones instead of
        // reusing a single one.
        request.setRawHeader("Connection", "close");
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->readAll(), "n");
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_GE(server.connectionCount(), 2u);
}

// Half-open peers that send nothing, or a request never finished, hold at
// most the connection limit and are dropped after the request time limit;
// the server then serves as before.
TEST_F(StandinTest, BoundsItsConnectionsAndDropsSlowPeers) {
    HttpServer server;
    server.setConnectionLimit(4);
    server.setRequestTimeLimit(1s);
    server.route("GET", "/n", [](const Request&) { return Reply::text(200, "n"); });
    // Sockets cannot be copied or moved, so they are held by pointer. They stay in the vector so
    // that no peer leaves by being destroyed.
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 12; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->connectToHost(QHostAddress::LocalHost, server.port());
        // This succeeds even for peers over the limit, since the system completes the TCP
        // handshake before the server decides to close.
        ASSERT_TRUE(peers.back()->waitForConnected(5000));
        if (i == 0) {
            // The blank line that ends the headers is missing, so the server keeps waiting for the
            // rest.
            peers.back()->write("GET /n HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // never finished
        }
    }
    // Every peer beyond the limit is closed at once, the others once their time is up.
    for (auto& peer : peers) {
        EXPECT_TRUE(waitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    }
    // Of 12 peers 4 were taken and 8 turned away; those turned away are not counted. This has to
    // be checked before the exchange below adds a connection.
    EXPECT_EQ(server.connectionCount(), 4u);
    // Polled because the server's own bookkeeping may trail what the client sockets see.
    EXPECT_TRUE(waitFor([&] { return server.openConnectionCount() == 0; }));
    EXPECT_EQ(server.requestCount(), 0u);
    // Succeeds only if the timed-out peers gave their places back.
    const Answer answer = exchange("GET", QString::fromStdString(server.baseUrl()) + "/n");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "n");
}

// Serves a fresh temporary folder for each test, so tests can check both the replies and the files
// on disk.
class WebDavTest : public StandinTest {
  protected:
    // Sends one request line as written and returns the reply's status.
    int rawStatus(const QByteArray& line, const QByteArray& body = {}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, dav.port());
        EXPECT_TRUE(socket.waitForConnected(5000));
        // Connection: close makes the server end the connection after replying, which stops the
        // read loop below; on a connection left open, the loop would first sit out its five
        // seconds.
        socket.write(line + "\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
        QByteArray reply;
        while (socket.waitForReadyRead(5000)) {
            reply += socket.readAll();
        }
        // In "HTTP/1.1 400 ..." the status starts after nine characters, so mid(9, 3) gives "400".
        // An empty reply gives 0.
        return reply.mid(9, 3).toInt();
    }

    QTemporaryDir folder;
    // Declaration order matters: the server needs the folder's path and the base URL needs the
    // server. Destruction runs in reverse, so the server is gone before its folder is removed.
    WebDavServer dav{folder.path().toStdString()};
    QString base = QString::fromStdString(dav.baseUrl());
};

TEST_F(WebDavTest, ServesAFolder) {
    EXPECT_EQ(exchange("OPTIONS", base + "/").status, 200);
    EXPECT_EQ(exchange("MKCOL", base + "/Box/").status, 201);
    // 405 because the collection now exists, while the next line gets 409 because the parent is
    // missing.
    EXPECT_EQ(exchange("MKCOL", base + "/Box/").status, 405);
    EXPECT_EQ(exchange("MKCOL", base + "/No/Parent/").status, 409);
    EXPECT_EQ(exchange("PUT", base + "/Box/a.zip", "first").status, 201);
    // 201 means the file was created, 204 that an existing one was replaced.
    EXPECT_EQ(exchange("PUT", base + "/Box/a.zip", "second").status, 204);
    EXPECT_EQ(exchange("GET", base + "/Box/a.zip").body, "second");
    QFile stored(folder.filePath("Box/a.zip"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "second");

    // Depth 0 describes only the collection itself; Depth 1 adds its direct members.
    const Answer shallow = exchange("PROPFIND", base + "/Box/", {}, {{"Depth", "0"}});
    EXPECT_EQ(shallow.status, 207);
    EXPECT_FALSE(shallow.body.contains("a.zip"));
    const Answer deep = exchange("PROPFIND", base + "/Box/", {}, {{"Depth", "1"}});
    EXPECT_TRUE(deep.body.contains("<D:href>/Box/a.zip</D:href>"));
    // Six bytes is the length of "second"; the replaced "first" would give 5.
    EXPECT_TRUE(deep.body.contains("<D:getcontentlength>6</D:getcontentlength>"));

    EXPECT_EQ(exchange("DELETE", base + "/Box/a.zip").status, 204);
    EXPECT_EQ(exchange("GET", base + "/Box/a.zip").status, 404);
    // Qt's client resolves dot steps itself: these go out raw.
    EXPECT_EQ(rawStatus("GET /Box/%2e%2e/%2e%2e/etc/passwd HTTP/1.1"), 400);
    EXPECT_EQ(rawStatus("GET /../etc/passwd HTTP/1.1"), 400);
    // Here the slash is the encoded part: the step up appears only after decoding.
    EXPECT_EQ(rawStatus("PUT /..%2Fescape HTTP/1.1", "x"), 400);
    EXPECT_FALSE(QFile::exists(folder.filePath("../escape")));
}

TEST_F(WebDavTest, RefusesWhatItIsToldTo) {
    dav.setReadOnly(true);
    EXPECT_EQ(exchange("MKCOL", base + "/Box/").status, 403);
    EXPECT_EQ(exchange("PUT", base + "/a", "x").status, 403);
    dav.setReadOnly(false);
    dav.refuse("MKCOL", 403);
    EXPECT_EQ(exchange("MKCOL", base + "/Box/").status, 403);
    // 201 rather than 204 also shows that the PUT refused in read-only mode stored nothing.
    EXPECT_EQ(exchange("PUT", base + "/a", "x").status, 201);
    // Status 0 lifts the refusal for that method.
    dav.refuse("MKCOL", 0);
    EXPECT_EQ(exchange("MKCOL", base + "/Box/").status, 201);
}

// One run of the credentials test. The password is the client's answer, while the server always
// expects "secret"; the status is the final one, after the challenge.
struct AuthCase {
    WebDavServer::Auth auth;
    const char* password;
    int status;
    const char* scheme;  // what the client sent
};

class WebDavAuthTest : public WebDavTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(WebDavAuthTest, ChecksCredentials) {
    const AuthCase& c = GetParam();
    dav.setCredentials("user", "secret", c.auth);
    int asked = 0;
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired,
                     [&](QNetworkReply*, QAuthenticator* authenticator) {
                         // Only the first challenge is answered. With a wrong password the server
                         // asks again, and leaving the authenticator untouched makes Qt give up
                         // and report the 401 instead of retrying forever.
                         if (++asked == 1) {
                             authenticator->setUser(QStringLiteral("user"));
                             authenticator->setPassword(QString::fromLatin1(c.password));
                         }
                     });
    EXPECT_EQ(exchange("OPTIONS", base + "/").status, c.status);
    EXPECT_GE(asked, 1);
    const auto seen = dav.http().requests();
    // The client first asks without credentials, is challenged, then repeats the request with
    // them, so the second entry carries the Authorization header.
    ASSERT_GE(seen.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test; a
    // missing header becomes an empty string and fails it.
    EXPECT_EQ(seen[1].header("authorization").value_or("").rfind(c.scheme, 0), 0u)
        << seen[1].header("authorization").value_or("(none)");
}

// When both schemes are offered the client is expected to choose Digest. The wrong passwords check
// that each scheme really compares the secret.
INSTANTIATE_TEST_SUITE_P(Schemes, WebDavAuthTest,
                         ::testing::Values(AuthCase{WebDavServer::Auth::basic, "secret", 200, "Basic "},
                                           AuthCase{WebDavServer::Auth::digest, "secret", 200, "Digest "},
                                           AuthCase{WebDavServer::Auth::basicAndDigest, "secret", 200,
                                                    "Digest "},
                                           AuthCase{WebDavServer::Auth::digest, "wrong", 401, "Digest "},
                                           AuthCase{WebDavServer::Auth::basic, "wrong", 401, "Basic "}));

}  // namespace
