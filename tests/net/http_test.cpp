// Outgoing HTTP against loopback servers: proxy resolution, downloads and
// their failures, time limits and cancellation, the public-address check and
// the update check.

#include "app/common/constants.h"
#include "app/common/service_slot.h"
#include "app/l10n/app_localizations.h"
#include "app/net/http_client.h"
#include "app/net/network_context.h"
#include "app/net/request.h"
#include "net_standin/http_server.h"
#include "tests/net/net_test_support.h"
#include "tests/support/standin_requests.h"

#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using net_standin::HttpServer;
using net_standin::Reply;
using test::runTask;

// The base address has no trailing slash, so path must start with one.
QString at(const HttpServer& server, const char* path) {
    return QString::fromStdString(server.baseUrl()) + QString::fromLatin1(path);
}

// Each test has a network context of its own.
class HttpTest : public ::testing::Test {
  protected:
    Installed<NetworkContextStore> context_;
};

// The first three fields set up the context, and directive is the expected outcome for url.
struct ProxyCase {
    bool running;
    bool suspended;
    int mixedPort;
    const char* url;
    const char* directive;
};

TEST_F(HttpTest, ProxyResolutionFollowsTheContext) {
    // The proxy is used when the core runs, is not suspended and the host is not 127.0.0.1. Both
    // ports occur, which shows that the value comes from the context and is not fixed.
    const ProxyCase cases[] = {
        {true, false, 7890, "https://example.com/sub", "PROXY localhost:7890"},
        {true, false, 1234, "http://example.com:8080/", "PROXY localhost:1234"},
        {true, false, 7890, "http://localhost:5000/", "PROXY localhost:7890"},  // only 127.0.0.1 is loopback
        {true, false, 7890, "http://127.0.0.1:5000/", "DIRECT"},
        {false, false, 7890, "https://example.com/", "DIRECT"},
        {true, true, 7890, "https://example.com/", "DIRECT"},
        {false, true, 7890, "https://example.com/", "DIRECT"},
    };
    for (const ProxyCase& c : cases) {
        NetworkContext context;
        context.running = c.running;
        context.suspended = c.suspended;
        context.mixedPort = c.mixedPort;
        setNetworkContext(context);
        const QUrl url(QString::fromLatin1(c.url));
        // What the client's managers ask before every request.
        const std::unique_ptr<QNetworkAccessManager> manager = createNetworkAccessManager();
        ASSERT_NE(manager->proxyFactory(), nullptr);
        // An empty answer makes value(0) a default-constructed proxy, whose type is neither
        // NoProxy nor HttpProxy, so either branch below would fail.
        const QNetworkProxy proxy = manager->proxyFactory()->queryProxy(QNetworkProxyQuery(url)).value(0);
        // The directive is compared with DIRECT and otherwise not parsed; the expected port comes
        // from mixedPort.
        if (QString::fromLatin1(c.directive) == "DIRECT") {
            EXPECT_EQ(proxy.type(), QNetworkProxy::NoProxy) << c.url;
        } else {
            EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy) << c.url;
            EXPECT_EQ(proxy.hostName(), "localhost");
            EXPECT_EQ(proxy.port(), c.mixedPort);
        }
    }
}

TEST_F(HttpTest, ResolutionLogNamesTheOriginOnly) {
    test::LogCapture log;
    setNetworkContext({.running = true});
    const std::unique_ptr<QNetworkAccessManager> manager = createNetworkAccessManager();
    // The marker word sits in both the path and the query. The expected line keeps scheme, host
    // and port, so neither part may reach the log.
    manager->proxyFactory()->queryProxy(
        QNetworkProxyQuery(QUrl("https://sub.example.com:8443/link/SECRET?token=SECRET")));
    const auto lines = log.lines();
    // Stops the test here when nothing was logged, before lines[0] is read.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "find https://sub.example.com:8443 proxy: true");
    EXPECT_EQ(lines[0].first, LogLevel::info);
}

TEST_F(HttpTest, DownloadsCarryTheUserAgentAndTheHeaders) {
    HttpServer server;
    server.route("GET", "/sub", [](const auto&) {
        return Reply::text(200, "proxies: []\n").withHeader("Subscription-Userinfo", "upload=1; download=2");
    });
    Request client;
    // An empty or blank setting falls back to the application's own user agent, and a custom one
    // loses its surrounding spaces.
    const struct {
        QString setting;
        QString expected;
    } agents[] = {
        {"", PackageInfoExtension::ua(NetworkContext{}.installedVersion())},
        {"   ", PackageInfoExtension::ua(NetworkContext{}.installedVersion())},
        {"  custom/1.0 ", "custom/1.0"},
    };
    for (const auto& agent : agents) {
        // The setting changes while the same client lives on, so the user agent has to be worked
        // out again for later requests.
        setNetworkContext({.globalUa = agent.setting});
        const HttpResponse response = runTask(client.getFileResponseForUrl(at(server, "/sub")));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.data, "proxies: []\n");
        // The server spells this name with capitals, so the lookup must ignore case.
        EXPECT_EQ(response.header("subscription-userinfo"), QByteArray("upload=1; download=2"));
        EXPECT_EQ(QString::fromStdString(server.requests().back().header("user-agent").value_or("")),
                  agent.expected);
    }
    EXPECT_TRUE(PackageInfoExtension::ua("1").startsWith("BriselVPN/v1"));
}

// Downloads go out over http and https only: a stored profile address or an
// import address of another scheme reads nothing, locally or remotely.
TEST_F(HttpTest, OnlyWebAddressesAreDownloaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile local(dir.filePath("secret.yaml"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("proxies: []\n");
    local.close();
    HttpServer server;
    server.route("GET", "/sub", [](const auto&) { return Reply::text(200, "proxies: []\n"); });
    Request client;
    // The local file exists and the ftp address points at the running server's port, so these
    // could yield or contact something if their scheme were let through. An http address without a
    // host and an empty string are refused with the same message.
    const QString refused[] = {
        QUrl::fromLocalFile(local.fileName()).toString(),
        QStringLiteral("data:text/plain,proxies"),
        QStringLiteral("ftp://127.0.0.1:%1/sub").arg(server.port()),
        QStringLiteral("qrc:/qt/qml"),
        QStringLiteral("http:///no-host"),
        QString(),
    };
    for (const QString& url : refused) {
        // Both download methods must apply the check, so each address goes through the two of
        // them.
        for (const bool text : {false, true}) {
            try {
                if (text) {
                    runTask(client.getTextResponseForUrl(url));
                } else {
                    runTask(client.getFileResponseForUrl(url));
                }
                ADD_FAILURE() << "downloaded " << url.toStdString();
            } catch (const HttpError& error) {
                EXPECT_STREQ(error.what(), "only http and https addresses can be downloaded")
                    << url.toStdString();
            }
        }
    }
    // The refusal happens before a connection is made: the server has seen no request at all.
    EXPECT_TRUE(server.requests().empty());
    // The counter-check: the same client still downloads from a web address after the refusals.
    EXPECT_EQ(runTask(client.getFileResponseForUrl(at(server, "/sub"))).data, "proxies: []\n");
}

TEST_F(HttpTest, DownloadFailuresAreMappedByKind) {
    test::LogCapture log;
    HttpServer server;
    server.route("GET", "/missing", [](const auto&) { return Reply::text(404, "no"); });
    server.route("GET", "/dropped", [](const auto&) { return Reply::dropped(); });
    Request client;

    try {
        runTask(client.getFileResponseForUrl(at(server, "/missing?token=SECRET")));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::badResponse);
        EXPECT_EQ(error.statusCode(), 404);
        // The file download swaps the message for the localized text but keeps the kind and the
        // status, so callers can still tell a 404 apart.
        EXPECT_EQ(QString::fromUtf8(error.what()), AppLocalizations().networkException());
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "Network exception, please check your connection and try again");
    }
    // Connection failures pass unchanged.
    std::uint16_t closedPort = 0;
    {
        HttpServer gone;
        closedPort = gone.port();
    }
    // The first address fails while connecting, the second after its request was accepted. Both
    // must come out as the same kind.
    for (const QString& url : {QStringLiteral("http://127.0.0.1:%1/x?token=SECRET").arg(closedPort),
                               at(server, "/dropped?token=SECRET")}) {
        try {
            runTask(client.getFileResponseForUrl(url));
            ADD_FAILURE() << "no failure";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.kind(), HttpErrorKind::connectionError) << error.what();
            EXPECT_NE(QString::fromUtf8(error.what()), AppLocalizations().unknownNetworkError());
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains("SECRET"));
        }
    }
    // One line for the 404 and one for each of the two connection failures, which makes 3. All
    // three addresses carried the marker that the next check looks for.
    EXPECT_EQ(log.countStarting(LogLevel::info, "getFileResponseForUrl error "), 3);
    EXPECT_FALSE(log.anyContains("SECRET"));
    // The text download passes the library's failure unchanged.
    try {
        runTask(client.getTextResponseForUrl(at(server, "/missing")));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::badResponse);
        // The same 404 as above, but this method leaves the original message in place.
        EXPECT_NE(QString::fromUtf8(error.what()), AppLocalizations().networkException());
    }
}

TEST_F(HttpTest, DownloadsReportProgressOfTheAnnouncedTotal) {
    HttpServer server;
    // 6 MiB leave the server in six pieces of 1 MiB, 20 ms apart, so the client has time to report
    // more than one step.
    const std::string body(6 * 1024 * 1024, 'p');
    server.route("GET", "/big", [&](const auto&) {
        Reply reply = Reply::text(200, body);
        reply.sliceSize = 1024 * 1024;
        reply.sliceDelay = std::chrono::milliseconds(20);
        return reply;
    });
    server.route("GET", "/chunked", [&](const auto&) {
        Reply reply = Reply::text(200, body);
        reply.chunkSize = 1024 * 1024;
        reply.sliceDelay = std::chrono::milliseconds(20);
        return reply;
    });
    Request client;
    for (const char* path : {"/big", "/chunked"}) {
        std::vector<std::pair<qint64, qint64>> steps;
        const HttpResponse response = runTask(client.getFileResponseForUrl(
            at(server, path), [&](qint64 done, qint64 total) { steps.emplace_back(done, total); }));
        EXPECT_EQ(response.data.size(), static_cast<qsizetype>(body.size()));
        // More than one step proves that progress came during the transfer. The check is fatal
        // because back() and front() below need a non-empty list.
        ASSERT_GT(steps.size(), 1u) << path;
        EXPECT_EQ(steps.back().first, static_cast<qint64>(body.size()));
        // With a length the total is known from the start; a chunked body
        // announces none until it has ended.
        const qint64 announced = std::string(path) == "/big" ? static_cast<qint64>(body.size()) : -1;
        EXPECT_EQ(steps.front().second, announced) << path;
        // Equal neighbours are allowed, but the count of received bytes must not go back.
        for (std::size_t i = 1; i < steps.size(); ++i) {
            EXPECT_GE(steps[i].first, steps[i - 1].first);
        }
    }
}

TEST_F(HttpTest, TimeLimitsAndCancellationAbortTheExchange) {
    HttpServer server;
    // The request is read but stays unanswered, so the exchange can end only from the client's
    // side.
    server.route("GET", "/silent", [](const auto&) { return Reply::silence(); });
    auto manager = createNetworkAccessManager();

    HttpOptions idle;
    idle.idleTimeout = 200ms;
    try {
        runTask(httpSend(*manager, QNetworkRequest(QUrl(at(server, "/silent"))), "GET", {}, idle));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::receiveTimeout);
    }

    HttpOptions cancellable;
    cancellable.cancelToken = CancelToken::create();
    // Used twice: to see the next request arrive, and later as that request's index in the
    // server's list.
    const std::size_t before = server.requestCount();
    auto sending = httpSend(*manager, QNetworkRequest(QUrl(at(server, "/silent"))), "GET", {}, cancellable);
    // Cancelling before the server has read the request would test an exchange that never went
    // out, which is the last case of this test.
    ASSERT_TRUE(test::waitFor([&] { return server.requestCount() == before + 1; }));
    cancellable.cancelToken->cancel();
    try {
        runTask(std::move(sending));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::cancel);
    }
    // Cancelling must also close the connection. The server notices this a little later, hence the
    // wait.
    EXPECT_TRUE(test::waitFor([&] { return server.requests()[before].peerClosed; }));

    // A token cancelled before the start sends nothing.
    const std::size_t cancelled = server.requestCount();
    try {
        // The options still hold the token cancelled above, so this exchange starts with a
        // cancelled one.
        runTask(httpSend(*manager, QNetworkRequest(QUrl(at(server, "/silent"))), "GET", {}, cancellable));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::cancel);
    }
    EXPECT_EQ(server.requestCount(), cancelled);
}

// Who goes while a request waits on a silent server.
enum class Going {
    manager,                // a manager of createNetworkAccessManager()
    otherManager,           // a manager made some other way
    client,                 // the Request whose managers they are
    managerAfterCancelling  // the manager, right after the request's token was cancelled
};

// A request still waiting ends as cancelled as its manager or its client
// goes, there and then: a later turn of the event loop may never come, and
// the request's frame would be left behind.
TEST_F(HttpTest, ARequestStillWaitingEndsWhenItsManagerGoes) {
    HttpServer server;
    server.route("GET", "/silent", [](const auto&) { return Reply::silence(); });
    const QUrl url(at(server, "/silent"));
    for (const Going going :
         {Going::manager, Going::otherManager, Going::client, Going::managerAfterCancelling}) {
        SCOPED_TRACE(static_cast<int>(going));
        // A manager is made for the client case too, where it takes no part and lives on until the
        // round ends.
        std::unique_ptr<QNetworkAccessManager> manager = going == Going::otherManager
                                                             ? std::make_unique<QNetworkAccessManager>()
                                                             : createNetworkAccessManager();
        auto client = std::make_unique<Request>();
        HttpOptions options;
        options.cancelToken = CancelToken::create();
        // One server serves all rounds, so the count so far marks where this round's requests
        // begin.
        const std::size_t first = server.requestCount();
        QCoro::Task<HttpResponse> sending =
            going == Going::client ? client->getTextResponseForUrl(url.toString())
                                   : httpSend(*manager, QNetworkRequest(url), "GET", {}, options);
        // Makes sure that the request is really in flight before anything is destroyed.
        ASSERT_TRUE(test::waitForRequests(
            server, [](const auto& requests) { return requests.size() == 1; }, first));
        ASSERT_FALSE(sending.isReady());
        if (going == Going::managerAfterCancelling) {
            options.cancelToken->cancel();
        }
        if (going == Going::client) {
            client.reset();
        } else {
            manager.reset();
        }
        // No event loop has run since the object went, so the task can be ready only if the
        // destruction itself finished it.
        ASSERT_TRUE(sending.isReady());
        try {
            // The task is already finished; running it merely hands over its stored outcome.
            runTask(std::move(sending));
            ADD_FAILURE() << "no failure";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.kind(), HttpErrorKind::cancel) << error.what();
        }
        // Ending the task is not enough: the connection must be closed as well, or the server
        // would keep waiting on it.
        EXPECT_TRUE(test::waitForRequests(
            server, [](const auto& requests) { return requests.size() == 1 && requests[0].peerClosed; },
            first));
    }
}

// One download and how it must end; without a kind, the text is not looked at.
struct BoundCase {
    const char* path;
    std::optional<HttpErrorKind> kind;  // none: the download succeeds
    const char* text;                   // part of the error's text
};

// Downloads from a hostile server end at their size cap or their deadline;
// a refused reply's endless body is dropped, not kept.
TEST_F(HttpTest, DownloadsEndAtTheirSizeCapOrDeadline) {
    // 64 KiB are 65536 bytes. The announced body is one byte longer and must fail, while the one
    // that fits has exactly this size and must succeed, so the cap itself is still allowed.
    constexpr qint64 cap = 64 * 1024;
    // Endless streams come a millisecond apart: a flood without any pause
    // keeps Qt's network thread parsing under the sanitizer, however the
    // client caps it.
    auto endless = [](unsigned status, std::size_t chunk, std::chrono::milliseconds pause) {
        // Captures by value because the handler is stored in the server and outlives the
        // parameters of this call.
        return [=](const auto&) {
            Reply reply = Reply::text(status, std::string(chunk, 'e'));
            reply.chunkSize = chunk;
            reply.endless = true;
            reply.sliceDelay = pause;
            return reply;
        };
    };
    auto serve = [&](HttpServer& server) {
        server.route("GET", "/endless", endless(200, 8 * 1024, 1ms));
        server.route("GET", "/trickle", endless(200, 1, 20ms));
        server.route("GET", "/refused", endless(500, 8 * 1024, 1ms));
        server.route("GET", "/announced",
                     [&](const auto&) { return Reply::text(200, std::string(cap + 1, 'a')); });
        server.route("GET", "/fits", [&](const auto&) { return Reply::text(200, std::string(cap, 'f')); });
    };
    // The deadline case has a deadline of its own; the others have time to
    // reach their cap on a busy machine.
    RequestOptions hurried;
    // At one byte per 20 ms about 35 bytes arrive within 700 ms, far below the cap, so the
    // deadline must be what ends the trickle.
    hurried.profileLimit = {cap, 700ms};
    Request hurriedClient(hurried);
    RequestOptions patient;
    patient.profileLimit = {cap, 60s};
    Request patientClient(patient);
    // Endless chunks of 8 KiB fill the cap with the eighth, and the ninth passes it. The refused
    // stream is just as long, yet it must be reported by its status and not as too large.
    const BoundCase cases[] = {
        {"/endless", HttpErrorKind::tooLarge, "larger than the 64 KiB allowed"},
        {"/announced", HttpErrorKind::tooLarge, "larger than the 64 KiB allowed"},
        {"/trickle", HttpErrorKind::receiveTimeout, "took longer than the 0.7 s allowed"},
        {"/refused", HttpErrorKind::badResponse, "Network exception"},
        {"/fits", std::nullopt, ""},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.path);
        // A server of the case's own: its connections are this case's alone.
        HttpServer server;
        serve(server);
        Request& client = c.kind == HttpErrorKind::receiveTimeout ? hurriedClient : patientClient;
        for (bool text : {false, true}) {
            try {
                const HttpResponse response =
                    runTask(text ? client.getTextResponseForUrl(at(server, c.path))
                                 : client.getFileResponseForUrl(at(server, c.path)));
                // Reached when a download succeeds, which is right just for the row without a
                // kind. Its body must then be complete.
                EXPECT_FALSE(c.kind);
                EXPECT_EQ(response.data.size(), cap);
            } catch (const HttpError& error) {
                // Fatal because the next line reads the optional's value.
                ASSERT_TRUE(c.kind) << error.what();
                EXPECT_EQ(error.kind(), *c.kind) << error.what();
                // The text download keeps the library's own message for a bad status, so the
                // localized text is expected from the file download alone.
                if (!text || *c.kind != HttpErrorKind::badResponse) {
                    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(c.text)) << error.what();
                }
            }
        }
        // The announced body is finite, so there may be no later write by which the server would
        // discover that the client has gone. The row that succeeds has no hang-up to look for.
        if (c.kind && std::string(c.path) != "/announced") {
            // The client hung up on the endless body: the server sees it when
            // its next write finds the peer gone. A download given up at its
            // deadline may have gone before its request was even sent, on a
            // busy machine (its connection then stays open, idle); what the
            // server did read, it saw closed.
            const bool deadline = *c.kind == HttpErrorKind::receiveTimeout;
            EXPECT_TRUE(test::waitForRequests(server,
                                              [&](const auto& requests) {
                                                  // Two requests are expected, one per download
                                                  // method. For the deadline case the number is left
                                                  // open, and all_of also accepts an empty list.
                                                  return (deadline || requests.size() == 2) &&
                                                         std::all_of(requests.begin(), requests.end(),
                                                                     [](const net_standin::Request& request) {
                                                                         return request.peerClosed;
                                                                     });
                                              }))
                << server.requestCount() << " requests read";
        }
    }
}

TEST_F(HttpTest, ConnectLimitFailsAConnectionThatIsNeverAccepted) {
    // A listener with a full backlog: the kernel drops further handshakes.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one; getsockname reads it back below for the
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that finds the backlog full would otherwise hold up the
        // test itself.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        // The fillers must stay open during the exchange: they are what occupies the backlog.
        fillers.push_back(filler);
    }
    auto manager = createNetworkAccessManager();
    HttpOptions options;
    // No other limit is set here, so the failure has to come from the connecting phase and is told
    // apart from a reply that never comes.
    options.connectTimeout = 300ms;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port)));
    try {
        runTask(httpSend(*manager, QNetworkRequest(url), "GET", {}, options));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::connectionTimeout) << error.what();
    }
    for (const int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

// Seven lookup services on loopback, in the four reply shapes.
class CheckIpTest : public HttpTest {
  protected:
    // The position ties things together: service i answers in shape i, so a reply placed at an
    // index must use that shape's field names. Indexes 0 to 2 read country_code, 3 and 4 read cc,
    // 5 reads query, and 6 reads country.
    static constexpr std::array<IpReplyShape, 7> kShapes = {
        IpReplyShape::countryCode, IpReplyShape::countryCode, IpReplyShape::countryCode, IpReplyShape::cc,
        IpReplyShape::cc,          IpReplyShape::query,       IpReplyShape::country};

    void SetUp() override {
        HttpTest::SetUp();
        RequestOptions options;
        // A limit for the silent services only: a loaded sanitizer build may
        // take far longer than an answer's 50 ms to read it.
        options.ipLookupTimeout = 3s;
        Endpoints addresses;
        for (std::size_t i = 0; i < kShapes.size(); ++i) {
            // The handler looks up replies[i] when a request arrives, not now. Tests can therefore
            // change a reply after SetUp, and i is captured by value to survive the loop.
            servers[i].route("GET", "/ip", [this, i](const auto& r) { return replies[i](r); });
            addresses.ipLookup.push_back({at(servers[i], "/ip"), kShapes[i]});
        }
        options.endpoints = addresses;
        client = std::make_unique<Request>(options);
        // Silence is the default, so a test states just the services that answer.
        replies.fill([](const auto&) { return Reply::silence(); });
    }

    // Expects exactly one request per service. The counts keep growing, so this fits the first
    // lookup of a test and not a later one.
    bool allAsked() {
        return std::all_of(servers.begin(), servers.end(), [](auto& s) { return s.requestCount() == 1; });
    }

    // Declared before the client, so the servers are still there when the client is destroyed.
    std::array<HttpServer, 7> servers;
    std::array<net_standin::Handler, 7> replies;
    std::unique_ptr<Request> client;
    test::LogCapture log;
};

TEST_F(CheckIpTest, EachShapeIsReadByItsReader) {
    // The address and country are the same in all rows while the field names differ, so a reader
    // used for the wrong shape finds nothing.
    const char* bodies[] = {
        R"({"ip":"1.1.1.1","country_code":"AU"})", R"({"ip":"1.1.1.1","country_code":"AU"})",
        R"({"ip":"1.1.1.1","country_code":"AU"})", R"({"ip":"1.1.1.1","cc":"AU"})",
        R"({"ip":"1.1.1.1","cc":"AU"})",           R"({"query":"1.1.1.1","countryCode":"AU"})",
        R"({"ip":"1.1.1.1","country":"AU"})"};
    for (std::size_t i = 0; i < kShapes.size(); ++i) {
        replies.fill([](const auto&) { return Reply::text(500, "down"); });
        // The good answer comes 50 ms late, giving the six failures time to arrive first. They
        // must not end the lookup while one service is still open.
        replies[i] = [&, i](const auto&) { return Reply::json(200, bodies[i]).after(50ms); };
        // A new token for each round, because a winning answer cancels the one it was given.
        const Result<IpInfo> result = runTask(client->checkIp(CancelToken::create()));
        ASSERT_TRUE(result.isSuccess()) << i;
        ASSERT_TRUE(result.data.has_value()) << i;
        EXPECT_EQ(result.data->ip, "1.1.1.1");
        EXPECT_EQ(result.data->countryCode, "AU");
    }
}

TEST_F(CheckIpTest, TheFirstReadableAnswerWinsAndTheOthersAreAborted) {
    // Index 4 has the cc shape; the other six services keep their silent default.
    replies[4] = [](const auto&) { return Reply::json(200, R"({"ip":"203.0.113.9","cc":"JP"})"); };
    const auto token = CancelToken::create();
    const Result<IpInfo> result = runTask(client->checkIp(token));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.data, (IpInfo{"203.0.113.9", "JP"}));
    // The lookup stops the losing requests through the caller's own token, so that token cannot
    // serve another lookup.
    EXPECT_TRUE(token->isCancelled());
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (i == 4) {
            continue;
        }
        // Each loser had received its request and must then see its connection closed.
        EXPECT_TRUE(test::waitFor([&] {
            const auto seen = servers[i].requests();
            return seen.size() == 1 && seen[0].peerClosed;
        })) << "service "
            << i;
    }
    // Requests aborted because another service won are no failures and must not be logged as such.
    EXPECT_EQ(log.countStarting(LogLevel::warning, "checkIp error "), 0);
}

TEST_F(CheckIpTest, AllServicesTimingOutIsAnAnswerWithoutAddress) {
    const Result<IpInfo> result = runTask(client->checkIp(CancelToken::create()));
    EXPECT_TRUE(result.isSuccess());
    // Success without data means that nobody answered, which differs from the error a cancelled
    // lookup returns. The silent services take up the full 3 s limit here.
    EXPECT_FALSE(result.data.has_value());
    EXPECT_EQ(log.countStarting(LogLevel::warning, "checkIp error "), 7);
}

TEST_F(CheckIpTest, OneEmptyAnswerAndFailuresGiveNoAddress) {
    replies.fill([](const auto&) { return Reply::text(503, "busy"); });
    // An empty body with status 200 has a log line of its own and does not count among the errors.
    replies[2] = [](const auto&) { return Reply::json(200, ""); };
    replies[6] = [](const auto&) { return Reply::json(200, R"({"ip":"1.2.3.4"})"); };  // unreadable
    const Result<IpInfo> result = runTask(client->checkIp(CancelToken::create()));
    EXPECT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.data.has_value());
    EXPECT_EQ(log.countStarting(LogLevel::info, "checkIp data empty"), 1);
    // Seven services less the empty answer at index 2 leave 6: five replies with 503, and the one
    // at index 6 that lacks its country.
    EXPECT_EQ(log.countStarting(LogLevel::warning, "checkIp error "), 6);
}

TEST_F(CheckIpTest, AnAnswerNestedTooDeeplyIsUnreadable) {
    replies.fill([](const auto&) { return Reply::text(503, "busy"); });
    // The address and country are present and in the right shape for index 4, so the depth of the
    // extra field is the one reason to reject the answer.
    const std::string nested =
        R"({"ip": "1.2.3.4", "cc": "AU", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The text is captured by value, so the stored handler has its own copy.
    replies[4] = [nested](const auto&) { return Reply::json(200, nested); };
    const Result<IpInfo> result = runTask(client->checkIp(CancelToken::create()));
    EXPECT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.data.has_value());
    // Exactly one service fails for its depth; the other six fail with their 503.
    EXPECT_EQ(log.count(LogLevel::warning, QStringLiteral("nests deeper")), 1);
}

TEST_F(CheckIpTest, CancellingFirstGivesCancelled) {
    const auto token = CancelToken::create();
    auto checking = client->checkIp(token);
    // With all seven requests in flight, the cancellation has to end open exchanges and not just
    // prevent new ones.
    ASSERT_TRUE(test::waitFor([&] { return allAsked(); }));
    token->cancel();
    const Result<IpInfo> result = runTask(std::move(checking));
    // A cancellation by the caller is an error with a message, unlike a lookup that finds no
    // address.
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.message, "cancelled");
    EXPECT_EQ(log.countStarting(LogLevel::warning, "checkIp error "), 0);
}

// The first fields describe the feed's reply. The other two say whether the check returns a
// release and whether it logs a failure.
struct UpdateCase {
    const char* name;
    int status;
    const char* body;
    bool answers;
    bool logsFailure;
};

TEST_F(HttpTest, UpdateCheckTable) {
    // The installed version is 1.4.2: a tag of v1.4.2 is the same despite its prefix, 1.4.3 is
    // newer and 1.3.9 older. A 202 yields no answer but no warning either, even with a much higher
    // tag, while a 500 or an unreadable body is logged.
    const UpdateCase cases[] = {
        {"installed with a leading v", 200, R"({"tag_name":"v1.4.2","body":"- a"})", false, false},
        {"one patch above", 200, R"({"tag_name":"v1.4.3","body":"- a"})", true, false},
        {"older", 200, R"({"tag_name":"1.3.9","body":""})", false, false},
        {"2xx other than 200", 202, R"({"tag_name":"v9.0.0"})", false, false},
        {"status outside 2xx", 500, R"({"tag_name":"v9.0.0"})", false, true},
        {"a body that is no object", 200, R"([1, 2])", false, true},
        {"no tag", 200, R"({"body":"x"})", false, true},
        {"not JSON", 200, "<html>", false, true},
    };
    setNetworkContext({.version = "1.4.2"});
    HttpServer server;
    // The route is set up once and reads the row through this pointer, which must be set before a
    // check starts. The check has finished before the loop moves it on.
    const UpdateCase* current = nullptr;
    server.route("GET", "/latest", [&](const auto&) { return Reply::json(current->status, current->body); });
    RequestOptions options;
    Endpoints addresses;
    addresses.releaseFeed = at(server, "/latest");
    options.endpoints = addresses;
    Request client(options);
    for (const UpdateCase& c : cases) {
        current = &c;
        // A capture per row starts from nothing, so the count below covers this check alone.
        test::LogCapture log;
        const std::optional<Json> answer = runTask(client.checkForUpdate());
        EXPECT_EQ(answer.has_value(), c.answers) << c.name;
        if (answer) {
            // The caller receives the whole release object from the feed, not just its tag.
            EXPECT_EQ(*answer, Json::parse(c.body)) << c.name;
        }
        EXPECT_EQ(log.countStarting(LogLevel::warning, "checkForUpdate failed"), c.logsFailure ? 1 : 0)
            << c.name;
    }
    // The update check sends a fixed browser user agent, unlike the downloads, which take theirs
    // from the context.
    EXPECT_EQ(server.requests().back().header("user-agent"),
              std::optional<std::string>(Request::kBrowserUserAgent));
}

}  // namespace
}  // namespace brisel
