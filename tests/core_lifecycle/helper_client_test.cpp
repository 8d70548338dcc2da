// The helper client against a loopback server with scripted replies: the
// readiness verdicts and their log lines, the manifest digest, and the
// checks and failure mapping of start and stop.

#include "app/core/desktop/helper_client.h"

#include "tests/core/core_test_support.h"
#include "tests/core_lifecycle/scripted_http_server.h"

#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::LogRecorder;
using test::ScriptedHttpServer;
using test::ScriptedReply;

// Checks HelperServiceClient by scripting one HTTP reply at a time on a loopback server, then
// comparing the client's verdict or exception text, its log lines and the request it sent. The
// fixture writes a manifest whose digest the client puts into its ping, and client() builds a
// fresh client on the server's port. Readiness turns problems into a verdict and a log line, while
// start and stop throw, which helperFailure() turns into text. Table rows share the server and the
// log, so tests clear them or look at the last entry.
const QString kDigest = QString(64, QLatin1Char('a'));
const QString kSession = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kHelperPipe = QStringLiteral(R"(\\.\pipe\BriselCore_fedcba9876543210fedcba9876543210)");
const QString kHelperPath = QStringLiteral(R"(C:\Program Files\BriselVPN\BriselHelperService.exe)");

// Each test gets its own folder, server and log, plus a valid manifest that it can overwrite or
// remove.
class HelperClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The extra "other" key shows that a manifest may hold more than the digest.
        writeManifest(QStringLiteral(R"({"coreSha256": "%1", "other": 1})").arg(kDigest));
    }

    void writeManifest(const QString& text) {
        QFile file(manifestPath());
        // Tests rewrite this file with texts of other lengths. Truncating keeps the tail of a
        // longer manifest from staying behind a shorter one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    QString manifestPath() const { return dir.filePath(QStringLiteral("manifest.json")); }

    // The limit covers the wait for a reply. Tests pass 30 ms to make a silent server time out
    // quickly, or 10 s to let another limit strike first.
    HelperServiceClient client(std::chrono::milliseconds receive = 2s) {
        HelperServiceClientOptions options;
        options.port = server.port();
        options.receiveTimeout = receive;
        options.manifestPath = manifestPath();
        options.helperExecutablePath = kHelperPath;
        return HelperServiceClient(options);
    }

    // The text of the HelperServiceException a task fails with.
    template <class T>
    std::string helperFailure(QCoro::Task<T>&& task) {
        // result() rethrows the exception stored in the future. The text has the form
        // HelperServiceException(code, message, details), with null for missing details. Another
        // exception type, or no exception at all, comes back as a different text, so the caller's
        // comparison fails and shows what happened instead.
        auto future = futureOf(std::move(task));
        EXPECT_TRUE(test::settle(future));
        try {
            future.result();
        } catch (const HelperServiceException& e) {
            return e.toString().toStdString();
        } catch (const std::exception& e) {
            return std::string("not a helper failure: ") + e.what();
        }
        return "succeeded";
    }

    QTemporaryDir dir;
    ScriptedHttpServer server;
    LogRecorder log;
};

TEST_F(HelperClientTest, ReadinessVerdicts) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        HelperServiceReadiness expected;
        std::vector<std::string> logs;
    };
    // Ready takes status 200, protocol 6 and the expected executable path. The path comparison
    // forgives letter case, slash direction, a doubled slash and a trailing line break, as the
    // first row shows. A 409 is read in three ways: by its JSON code, as an inaccessible core if
    // it is plain text with protocol 6, and as a foreign service's answer if the protocol header
    // is missing.
    const std::vector<Case> cases = {
        {"ready, path in other case and separators",
         {200, "6", "c:/program files/BriselVPN//BriselHelperService.exe\r\n", "text/plain"},
         HelperServiceReadiness::ready,
         {}},
        {"old protocol",
         {200, "5", kHelperPath.toUtf8(), "text/plain"},
         HelperServiceReadiness::notReady,
         {"helper protocol mismatch: 5"}},
        {"no protocol header",
         {200, std::nullopt, kHelperPath.toUtf8(), "text/plain"},
         HelperServiceReadiness::notReady,
         {"helper protocol mismatch: null"}},
        {"other executable",
         {200, "6", R"(C:\Elsewhere\BriselHelperService.exe)", "text/plain"},
         HelperServiceReadiness::notReady,
         {"helper executable path mismatch"}},
        {"body not text",
         {200, "6", "\xff\xfe", "text/plain"},
         HelperServiceReadiness::notReady,
         {"helper ping returned invalid response"}},
        {"digest mismatch",
         {409, "6", R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})"},
         HelperServiceReadiness::notReady,
         {"Helper Core SHA256 mismatch"}},
        {"core not accessible",
         {409, "6", "No such file", "text/plain"},
         HelperServiceReadiness::notReady,
         {"helper could not access the Core executable"}},
        {"foreign conflict",
         {409, std::nullopt, "conflict", "text/plain"},
         HelperServiceReadiness::notReady,
         {"helper returned an unrecognized conflict (protocol null)"}},
        {"other status",
         {500, "6", R"({"code":"internalError","message":"x"})"},
         HelperServiceReadiness::notReady,
         {"helper ping returned HTTP 500 (protocol 6)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines and requests of the previous row have to go, because the comparisons below cover
        // this row alone.
        log.lines.clear();
        server.requests.clear();
        server.script(c.reply);
        auto helper = client();
        EXPECT_EQ(await(helper.readiness()), c.expected);
        EXPECT_EQ(log.matching(""), c.logs);
        ASSERT_EQ(server.requests.size(), 1u);
        EXPECT_EQ(server.requests[0].method, "GET");
        // The digest in the query comes from the manifest, which lets the helper compare it with
        // the core it would start.
        EXPECT_EQ(server.requests[0].target, "/ping?coreSha256=" + kDigest.toUtf8());
        // Quiet checks log nothing.
        server.script(c.reply);
        // The same reply is scripted again because each check sends its own ping. The verdict must
        // not change when logging is off.
        log.lines.clear();
        EXPECT_EQ(await(helper.readiness(/*logFailure=*/false)), c.expected);
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(HelperClientTest, ManifestDigestIsReadUntilValidThenKept) {
    struct Case {
        const char* name;
        QString manifest;
    };
    // A digest counts as valid when it is a JSON string of 64 lowercase hex digits under
    // coreSha256 in an object. Each row breaks one of these conditions.
    const Case invalid[] = {
        {"upper case", QStringLiteral(R"({"coreSha256": "%1"})").arg(kDigest.toUpper())},
        {"too short", QStringLiteral(R"({"coreSha256": "abc"})")},
        {"not a text", QStringLiteral(R"({"coreSha256": 12})")},
        {"not an object", QStringLiteral(R"(["%1"])").arg(kDigest)},
        {"not JSON", QStringLiteral("coreSha256=%1").arg(kDigest)},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.name);
        writeManifest(c.manifest);
        EXPECT_FALSE(CoreManifest(manifestPath()).readCoreSha256());
    }
    QFile::remove(manifestPath());
    // The same client is used from here on, since the point is what it remembers from one check to
    // the next. A missing manifest is not remembered: the check after the file appears succeeds.
    auto helper = client();
    EXPECT_EQ(await(helper.readiness()), HelperServiceReadiness::manifestMissing);
    EXPECT_EQ(log.matching(""), std::vector<std::string>{"Core manifest is missing or invalid"});
    // Without a digest there is nothing to ask the helper, so no ping is sent.
    EXPECT_TRUE(server.requests.empty());

    // Once the file exists the next check reads it; a valid digest is kept
    // for the rest of the run.
    writeManifest(QStringLiteral(R"({"coreSha256": "%1"})").arg(kDigest));
    server.script({200, "6", kHelperPath.toUtf8(), "text/plain"});
    EXPECT_EQ(await(helper.readiness()), HelperServiceReadiness::ready);
    // The file now names a different digest, 64 times "b". The second ping must still carry the
    // "a" digest read earlier, which the last line of the test checks.
    writeManifest(QStringLiteral(R"({"coreSha256": "%1"})").arg(QString(64, QLatin1Char('b'))));
    server.script({200, "6", kHelperPath.toUtf8(), "text/plain"});
    EXPECT_EQ(await(helper.readiness()), HelperServiceReadiness::ready);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].target, "/ping?coreSha256=" + kDigest.toUtf8());
}

TEST_F(HelperClientTest, UnreachableSilentOrOutOfTimeHelperIsNotReady) {
    // No time left: no request, no log line.
    auto helper = client(30ms);
    // Logging is switched on here, so the empty log shows that a zero time budget returns before a
    // ping is tried and not that messages were suppressed.
    EXPECT_EQ(await(helper.readiness(true, 0ms)), HelperServiceReadiness::notReady);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(server.requests.empty());

    server.script(test::silentReply());
    // No deadline is passed, so the client's own 30 ms receive limit ends the wait, and the
    // message names that limit.
    EXPECT_EQ(await(helper.readiness()), HelperServiceReadiness::notReady);
    EXPECT_EQ(log.matching(""),
              std::vector<std::string>{"helper ping failed: Helper reply timed out after 30 ms"});

    log.lines.clear();
    server.script(test::silentReply());
    // The limits are now the other way round: the client would wait 10 s for a reply, but the
    // caller allows 30 ms. The deadline ends the check and has a message of its own.
    auto patient = client(10s);
    EXPECT_EQ(await(patient.readiness(true, 30ms)), HelperServiceReadiness::notReady);
    EXPECT_EQ(log.matching(""),
              std::vector<std::string>{"helper ping failed: helper ping deadline exceeded"});

    // Nobody listens on the port.
    log.lines.clear();
    HelperServiceClientOptions options;
    // The system picks a free port for the probe, which stops listening when the lambda returns.
    // That leaves a port number on which a connection attempt should be refused.
    options.port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    options.manifestPath = manifestPath();
    HelperServiceClient closed(options);
    EXPECT_EQ(await(closed.readiness()), HelperServiceReadiness::notReady);
    // Just the start of the line is compared, so the socket error's own wording stays open.
    ASSERT_EQ(log.matching("helper ping failed: Helper connection failed").size(), 1u);
}

TEST_F(HelperClientTest, RequestsBypassTheApplicationProxy) {
    // The proxy points at port 1 on this machine, where no proxy is expected, so a request that
    // honoured the setting would fail and the verdict would not be ready.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
    server.script({200, "6", kHelperPath.toUtf8(), "text/plain"});
    auto helper = client();
    EXPECT_EQ(await(helper.readiness()), HelperServiceReadiness::ready);
    // The application proxy is shared by the whole process and has to be reset for later tests.
    // The check above is an EXPECT, so a wrong verdict does not skip this line.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

TEST_F(HelperClientTest, StartChecksAndMapsReplies) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string failure;  // empty: succeeds with pid 42
    };
    // The valid reply repeats the session ID that the request carried and names a pid other than
    // zero.
    const QByteArray ok = R"({"sessionId":"0123456789abcdef0123456789abcdef","pid":42})";
    // A start succeeds on status 200 with the requested session and a nonzero pid; 202 is refused
    // even with a valid body. An error reply with a JSON code passes its code, message and details
    // into the exception. A plain-text 500 becomes transportError, with the status and body as
    // details. A start response that is JSON but wrong has null details, while a text body is
    // quoted.
    const std::vector<Case> cases = {
        {"started", {200, std::nullopt, ok}, ""},
        {"pid 0",
         {200, std::nullopt, R"({"sessionId":"0123456789abcdef0123456789abcdef","pid":0})"},
         "HelperServiceException(invalidResponse, Helper returned an invalid start response, null)"},
        {"other session",
         {200, std::nullopt, R"({"sessionId":"ffffffffffffffffffffffffffffffff","pid":42})"},
         "HelperServiceException(invalidResponse, Helper returned an invalid start response, null)"},
        {"text body",
         {200, std::nullopt, "started", "text/plain"},
         "HelperServiceException(invalidResponse, Helper returned an invalid start response, started)"},
        {"accepted",
         {202, std::nullopt, ok},
         "HelperServiceException(unexpectedStatus, Helper start returned HTTP 202, "
         R"({"sessionId":"0123456789abcdef0123456789abcdef","pid":42}))"},
        {"verification failed",
         {409, std::nullopt,
          R"({"code":"coreVerificationFailed","message":"Core verification failed","details":"x"})"},
         "HelperServiceException(coreVerificationFailed, Core verification failed, x)"},
        {"plain failure",
         {500, std::nullopt, "oops", "text/plain"},
         "HelperServiceException(transportError, Helper start request failed, Helper answered HTTP 500: "
         "oops)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        server.script(c.reply);
        auto helper = client();
        if (c.failure.empty()) {
            EXPECT_EQ(await(helper.start(kHelperPipe, kSession)), (HelperStartResponse{kSession, 42}));
        } else {
            EXPECT_EQ(helperFailure(helper.start(kHelperPipe, kSession)), c.failure);
        }
        ASSERT_EQ(server.requests.size(), 1u);
        EXPECT_EQ(server.requests[0].target, "/start");
        // The body is compared as exact text, so key order counts. JSON doubles each backslash of
        // the pipe name: the leading two become four, and the single one before "pipe" becomes
        // two.
        EXPECT_EQ(server.requests[0].body.toStdString(),
                  R"({"address":"\\\\.\\pipe\\BriselCore_fedcba9876543210fedcba9876543210","sessionId":")" +
                      kSession.toStdString() + "\"}");
    }
}

TEST_F(HelperClientTest, StopChecksAndMapsReplies) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string outcome;  // "stopped", "not running" or the failure
    };
    const std::string id = kSession.toStdString();
    // Puts the session ID in front of the given tail: body(R"(,"stopped":true)") gives an object
    // with sessionId followed by stopped.
    const auto body = [&](const std::string& rest) {
        return QByteArray::fromStdString(R"({"sessionId":")" + id + "\"" + rest + "}");
    };
    // Two status 200 combinations are accepted: stopped without a reason, and not stopped because
    // of notRunning. A reason next to stopped:true, or another reason such as busy, makes the
    // response invalid. The 409 row has no code field; its reason becomes the exception's code,
    // and the whole body its details.
    const std::vector<Case> cases = {
        {"stopped", {200, std::nullopt, body(R"(,"stopped":true)")}, "stopped"},
        {"not running",
         {200, std::nullopt, body(R"(,"stopped":false,"reason":"notRunning")")},
         "not running"},
        {"stopped with a reason",
         {200, std::nullopt, body(R"(,"stopped":true,"reason":"notRunning")")},
         "HelperServiceException(invalidResponse, Helper returned an invalid stop response, null)"},
        {"not stopped for another reason",
         {200, std::nullopt, body(R"(,"stopped":false,"reason":"busy")")},
         "HelperServiceException(invalidResponse, Helper returned an invalid stop response, null)"},
        {"refused",
         {409, std::nullopt, body(R"(,"stopped":false,"reason":"sessionMismatch")")},
         "HelperServiceException(sessionMismatch, Helper refused to stop the requested Core session, " +
             body(R"(,"stopped":false,"reason":"sessionMismatch")").toStdString() + ")"},
        {"stop failed",
         {500, std::nullopt, R"({"code":"coreStopFailed","message":"Core did not stop"})"},
         "HelperServiceException(coreStopFailed, Core did not stop, null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.script(c.reply);
        auto helper = client();
        if (c.outcome == "stopped" || c.outcome == "not running") {
            // A core that was not running is a normal result with stopped set to false, so both
            // outcomes pass through await() without an exception.
            EXPECT_EQ(await(helper.stop(kSession)).stopped, c.outcome == "stopped");
        } else {
            EXPECT_EQ(helperFailure(helper.stop(kSession)), c.outcome);
        }
        // Requests pile up over the rows of this test, so the last entry is the one this row sent.
        EXPECT_EQ(server.requests.back().body.toStdString(), R"({"sessionId":")" + id + "\"}");
    }
}

TEST_F(HelperClientTest, MalformedSessionIdsAreRefusedBeforeAnyRequest) {
    auto helper = client();
    // The four IDs fail on letter case, on 31 digits, on 33 digits, and on a "g" in an otherwise
    // correct 32-digit text.
    for (const QString& bad : {kSession.toUpper(), kSession.left(31), kSession + QLatin1Char('0'),
                               QStringLiteral("0123456789abcdef0123456789abcdeg")}) {
        const std::string expected =
            "HelperServiceException(invalidSessionId, Core session ID must be 128-bit lowercase hexadecimal, "
            "null)";
        // No reply is scripted, because both calls have to fail on the ID alone. The empty request
        // list at the end confirms that neither reached the server.
        EXPECT_EQ(helperFailure(helper.start(kHelperPipe, bad)), expected);
        EXPECT_EQ(helperFailure(helper.stop(bad)), expected);
    }
    EXPECT_TRUE(server.requests.empty());
}

}  // namespace
}  // namespace brisel
