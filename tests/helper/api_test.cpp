// The HTTP API of the real program: every route and method, the refusals,
// and the body rules, on a free loopback port.

#include "helper/installation.h"
#include "tests/helper/helper_harness.h"
#include "tests/support/build_paths.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace brisel::helper {
namespace {

using namespace test;

// The service accepts this form as a session ID. Dropping one digit with substr(1) makes the ID
// invalid, which one of the /start cases relies on.
const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kJson = "application/json";
// Content types are compared as whole strings, so the charset parameter is part of what the tests
// check.
const std::string kText = "text/plain; charset=utf-8";

// Builds the error body exactly as the service writes it, with the code first and no spaces,
// because replies are compared as text and not as parsed JSON. The arguments are not escaped, so
// they must not contain quotes or backslashes.
std::string error(const std::string& code, const std::string& message) {
    return R"({"code":")" + code + R"(","message":")" + message + R"("})";
}

// GoogleTest builds a new fixture for each test, and each test starts its own helper. Tests can
// therefore compare the whole log text or delete the core file without disturbing one another.
class HelperApi : public ::testing::Test {
  protected:
    // The result can be null, so callers assert it before they use it. The empty last field leaves
    // the port open; FailsWhenThePortIsTaken fills it with a fixed one.
    std::unique_ptr<HelperProcess> startHelper(std::vector<std::pair<std::string, std::string>> env = {}) {
        return HelperProcess::start(
            {testProgramDir() / "BriselHelperService", folder.path(), std::move(env), {}});
    }

    // As a fixture member the folder outlives the helper, which is a local of the test body, so
    // the files stay in place until the process object is gone.
    CoreFolder folder;
};

TEST_F(HelperApi, AnswersEveryRouteAndMethod) {
    auto helper = startHelper();
    ASSERT_TRUE(helper);
    const std::string digest = testCoreDigest();
    std::string upper = digest;
    // The digest is matched with its case, so this copy must be refused with 409 although it names
    // the same hash. The lambda takes an unsigned char because std::toupper is undefined for
    // negative values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // The ping answers with the resolved path of the program, so links and dots in the build path
    // have to be resolved here too before the texts can match.
    const std::string selfPath =
        std::filesystem::weakly_canonical(testProgramDir() / "BriselHelperService").string();
    // One text covers a wrong method on a known route, a wrong or absent content type, a present
    // Origin, a bad Host and an oversized body. These replies look alike, so only the request in a
    // case tells which rule it exercises.
    const std::string rejection = error("internalError", "unhandled Helper request rejection");
    // Routes are matched by case and allow a single trailing slash: /ping/ works, while /ping//,
    // /Ping and /ping/x are not found. The path is judged before the method, so DELETE /anything
    // gives 404 but GET /start gives 500.
    const std::string notFound = error("notFound", "Helper endpoint not found");
    // The query must hold coreSha256 once and nothing else. A missing, repeated or additional
    // parameter gives 400, while a single value that is merely wrong, even one as short as abc,
    // gives 409.
    const std::string badQuery = error("invalidRequest", "invalid ping query");
    // Covers an empty body, a missing or surplus field, a field of the wrong type and text after
    // the closing brace. Values are judged only once the shape is right, and then have messages of
    // their own.
    const std::string badBody = error("invalidRequest", "invalid JSON request body");
    const std::string json = "application/json";
    // The secret is checked before the body is judged: /start with {} and no secret gives 403,
    // whereas /stop with {} and the secret gives 400.
    const std::string forbidden = error("forbidden", "Helper secret missing or wrong");

    // One request with everything its reply must show. All cases run against the same helper, and
    // none of them expects log contents, so the lines that earlier cases leave behind do not
    // matter.
    struct Case {
        HttpRequest request;
        unsigned status;
        std::string body;
        // True demands the protocol header with the value 6; false demands that it is absent. Only
        // ping replies to a well-routed request carry it, including the 400 and 409 ones.
        bool protocolHeader;
        std::string contentType;
    };
    // A JSON array with the two values in order is accepted like an object: it gets as far as the
    // address check. Content types match without regard to case or parameters. The last two cases
    // bracket the body limit: 70 * 1024 = 71680 bytes are rejected unread as JSON, while 60 * 1024
    // = 61440 bytes reach the parser and fail there as blank text.
    const Case cases[] = {
        {{"GET", "/ping?coreSha256=" + digest}, 200, selfPath, true, kText},
        {{"GET", "/ping/?coreSha256=" + digest}, 200, selfPath, true, kText},
        {{"GET", "/ping?coreSha256=" + upper},
         409,
         error("coreSha256Mismatch", "Core SHA256 mismatch"),
         true,
         kJson},
        {{"GET", "/ping?coreSha256=abc"},
         409,
         error("coreSha256Mismatch", "Core SHA256 mismatch"),
         true,
         kJson},
        {{"GET", "/ping"}, 400, badQuery, true, kJson},
        {{"GET", "/ping?coreSha256=" + digest + "&x=1"}, 400, badQuery, true, kJson},
        {{"GET", "/ping?coreSha256=a&coreSha256=b"}, 400, badQuery, true, kJson},
        {{"POST", "/ping?coreSha256=" + digest}, 500, rejection, false, kJson},
        {{"GET", "/start"}, 500, rejection, false, kJson},
        {{"GET", "/stop/"}, 500, rejection, false, kJson},
        {{"POST", "/logs"}, 500, rejection, false, kJson},
        {{"GET", "/status"}, 404, notFound, false, kJson},
        {{"DELETE", "/anything"}, 404, notFound, false, kJson},
        {{"GET", "/Ping?coreSha256=" + digest}, 404, notFound, false, kJson},
        {{"GET", "/pingx"}, 404, notFound, false, kJson},
        {{"GET", "/ping/x"}, 404, notFound, false, kJson},
        {{"GET", "/ping//"}, 404, notFound, false, kJson},
        {{"GET", "/logs/x"}, 404, notFound, false, kJson},
        {{"GET", "/"}, 404, notFound, false, kJson},
        // Bodies of /start and /stop.
        {{"POST", "/start", startBody(kId), {{"Content-Type", "text/plain"}}}, 500, rejection, false, kJson},
        {{"POST", "/start", startBody(kId), {}}, 500, rejection, false, kJson},
        {{"POST", "/stop", stopBody(kId), {{"Content-Type", "application/x-www-form-urlencoded"}}},
         500,
         rejection,
         false,
         kJson},
        {{"POST",
          "/start",
          R"({"address":"x","sessionId":")" + kId + R"("})",
          {{"Content-Type", "application/json; charset=utf-8"}}},
         400,
         error("invalidRequest", "invalid Core pipe address"),
         false,
         kJson},
        {{"POST", "/start", R"(["x",")" + kId + R"("])", {{"Content-Type", "Application/JSON"}}},
         400,
         error("invalidRequest", "invalid Core pipe address"),
         false,
         kJson},
        {{"POST", "/start", startBody(kId.substr(1)), {{"Content-Type", json}}},
         400,
         error("invalidRequest", "invalid Core session ID"),
         false,
         kJson},
        {{"POST", "/start", startBody(kId, "0123456789ABCDEF0123456789abcdef"), {{"Content-Type", json}}},
         400,
         error("invalidRequest", "invalid Core pipe address"),
         false,
         kJson},
        {{"POST", "/start", R"({"address":"x","sessionId":"y","z":"w"})", {{"Content-Type", json}}},
         400,
         badBody,
         false,
         kJson},
        {{"POST", "/start", R"({"address":"x"})", {{"Content-Type", json}}}, 400, badBody, false, kJson},
        {{"POST", "/start", R"({"address":1,"sessionId":"y"})", {{"Content-Type", json}}},
         400,
         badBody,
         false,
         kJson},
        {{"POST", "/start", R"({"address":"x","sessionId":"y"} x)", {{"Content-Type", json}}},
         400,
         badBody,
         false,
         kJson},
        {{"POST", "/start", "", {{"Content-Type", json}}}, 400, badBody, false, kJson},
        {{"POST", "/stop", "{}", {{"Content-Type", json}}}, 400, badBody, false, kJson},
        {{"POST", "/stop", stopBody("0123"), {{"Content-Type", json}}},
         400,
         error("invalidRequest", "invalid Core session ID"),
         false,
         kJson},
        {{"POST", "/stop/", stopBody(kId), {{"Content-Type", json}}},
         200,
         R"({"sessionId":")" + kId + R"(","stopped":false,"reason":"notRunning"})",
         false,
         kJson},
        // A web page must not reach the service.
        {{"GET", "/ping?coreSha256=" + digest, "", {{"Origin", "http://example.com"}}},
         500,
         rejection,
         false,
         kJson},
        {{"POST", "/stop", stopBody(kId), {{"Content-Type", json}, {"Origin", "null"}}},
         500,
         rejection,
         false,
         kJson},
        {{"GET", "/logs", "", {{"Host", "example.com"}}}, 500, rejection, false, kJson},
        {{"GET", "/logs", "", {{"Host", "localhost:" + std::to_string(helper->port())}}},
         500,
         rejection,
         false,
         kJson},
        {{"GET", "/logs", "", {}, false}, 500, rejection, false, kJson},
        // Two Host headers, the first one right.
        {{"GET",
          "/logs",
          "",
          {{"Host", "127.0.0.1:" + std::to_string(helper->port())}, {"Host", "example.com"}}},
         500,
         rejection,
         false,
         kJson},
        // Only the installing user, who knows the secret, starts, stops
        // and reads the logs; the ping stays open.
        {{"GET", "/ping?coreSha256=" + digest, "", {}, true, false}, 200, selfPath, true, kText},
        {{"GET", "/logs", "", {}, true, false}, 403, forbidden, false, kJson},
        {{"POST", "/stop", stopBody(kId), {{"Content-Type", json}}, true, false},
         403,
         forbidden,
         false,
         kJson},
        {{"POST",
          "/start",
          startBody(kId),
          {{"Content-Type", json}, {kSecretHeaderName, std::string(64, '0')}},
          true,
          false},
         403,
         forbidden,
         false,
         kJson},
        {{"POST", "/start", "{}", {{"Content-Type", json}}, true, false}, 403, forbidden, false, kJson},
        // Bodies are capped.
        {{"POST", "/start", std::string(70 * 1024, ' '), {{"Content-Type", json}}},
         500,
         rejection,
         false,
         kJson},
        {{"POST", "/start", std::string(60 * 1024, ' '), {{"Content-Type", json}}},
         400,
         badBody,
         false,
         kJson},
    };
    for (const auto& c : cases) {
        // The body is cut to 60 characters so that a failure in the cases with 60 and 70 KiB
        // bodies does not flood the output.
        const std::string label =
            c.request.method + " " + c.request.target + " " + c.request.body.substr(0, 60);
        HttpReply reply;
        // A request that gets no usable reply throws. Recording that as a failure and going on
        // lets the remaining cases still run.
        try {
            reply = helper->request(c.request);
        } catch (const std::exception& e) {
            ADD_FAILURE() << label << ": " << e.what();
            continue;
        }
        EXPECT_EQ(reply.status, c.status) << label;
        EXPECT_EQ(reply.body, c.body) << label;
        // The header lookup gives an optional, so comparing with nullopt proves the header is
        // absent, which an empty string would not.
        EXPECT_EQ(reply.header("x-ombrix-helper-protocol"),
                  c.protocolHeader ? std::optional<std::string>("6") : std::nullopt)
            << label;
        EXPECT_EQ(reply.header("content-type"), c.contentType) << label;
    }
}

TEST_F(HelperApi, ServesTheLogRing) {
    auto helper = startHelper();
    ASSERT_TRUE(helper);
    // A query on /logs is ignored, unlike one on /ping, where an unexpected parameter is an error.
    for (const std::string target : {"/logs", "/logs/", "/logs?x=1"}) {
        const HttpReply reply = helper->get(target);
        EXPECT_EQ(reply.status, 200u);
        // Still empty on the second and third pass, so reading the log does not itself add a line.
        EXPECT_EQ(reply.body, "");
        // The log changes between reads, and no-store forbids caches to keep an old copy.
        EXPECT_EQ(reply.header("cache-control"), "no-store");
        EXPECT_EQ(reply.header("content-type"), kText);
        EXPECT_FALSE(reply.header("x-ombrix-helper-protocol"));
    }
    // Two identical refusals must give two lines: repeats are not merged. The lines are joined by
    // a newline, with none after the last.
    helper->get("/ping?coreSha256=nope");
    helper->get("/ping?coreSha256=nope");
    EXPECT_EQ(helper->get("/logs").body,
              "Helper ping rejected a Core SHA256 mismatch\nHelper ping rejected a Core SHA256 mismatch");
}

TEST_F(HelperApi, PingFailsWhenTheCoreFileIsMissing) {
    auto helper = startHelper();
    ASSERT_TRUE(helper);
    // Removed only after the helper has started, so the failure belongs to the ping and not to the
    // start-up.
    std::filesystem::remove(folder.core());
    const HttpReply reply = helper->get("/ping?coreSha256=" + testCoreDigest());
    // The status is the same as for a wrong digest, but here the body is the plain system error
    // text instead of a JSON error object.
    EXPECT_EQ(reply.status, 409u);
    EXPECT_EQ(reply.body, "No such file or directory (os error 2)");
    EXPECT_EQ(reply.header("x-ombrix-helper-protocol"), "6");
    EXPECT_EQ(reply.header("content-type"), kText);
    // The log holds the same error behind a prefix, and nothing else, since this ping was the
    // first event worth a line.
    EXPECT_EQ(helper->get("/logs").body, "Helper ping failed: No such file or directory (os error 2)");
}

TEST_F(HelperApi, ServesSeveralRequestsOnOneConnection) {
    auto helper = startHelper();
    ASSERT_TRUE(helper);
    namespace net = boost::asio;
    // A raw socket is used because both requests must be on the wire before any reply is read.
    net::io_context ioc;
    net::ip::tcp::socket socket(ioc);
    socket.connect({net::ip::make_address_v4("127.0.0.1"), helper->port()});
    // The Host field has to name the loopback address; the route table shows that localhost is
    // refused even with the right port.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(helper->port()) + "\r\n";
    // Two pipelined requests, the last asking to close.
    const std::string secret = std::string(kSecretHeaderName) + ": " + helper->secret() + "\r\n";
    // The first request carries no secret and still gets 404 instead of 403, so an unknown path is
    // settled before the secret is looked at. The second needs the secret to reach the log.
    net::write(socket, net::buffer("GET /status HTTP/1.1\r\n" + host + "\r\n" + "GET /logs HTTP/1.1\r\n" +
                                   host + secret + "Connection: close\r\n\r\n"));
    std::string all;
    boost::system::error_code ec;
    char buffer[4096];
    // Reads until the service closes the connection, which the second request asked for; without
    // that the loop would wait on a connection kept alive. Bytes are appended before the error is
    // tested, so none that arrive with it are lost.
    for (;;) {
        const std::size_t n = socket.read_some(net::buffer(buffer), ec);
        all.append(buffer, n);
        if (ec) break;
    }
    // A search from position 0 backwards is a prefix test. It shows that the first reply answers
    // the first request, so the order is kept.
    EXPECT_EQ(all.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << all;
    EXPECT_NE(all.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << all;
}

TEST_F(HelperApi, TakesTheSecretFromTheHeaderOnly) {
    auto helper = startHelper();
    ASSERT_TRUE(helper);
    const std::string secretField = std::string(kSecretHeaderName) + ": " + helper->secret() + "\r\n";
    const std::string forbidden = error("forbidden", "Helper secret missing or wrong");
    // A chunked body may end with trailer fields; a secret there does not
    // count.
    struct Case {
        std::string label;
        std::string method;
        std::string target;
        std::string body;
        bool inHeader;
        bool inTrailer;
        unsigned status;
    };
    // No core runs here, so a 200 from /stop only means that the secret was accepted. The last
    // case shows that a trailer secret does not spoil a request whose header is right.
    const std::vector<Case> cases{
        {"logs, trailer only", "GET", "/logs", "", false, true, 403},
        {"stop, trailer only", "POST", "/stop", stopBody(kId), false, true, 403},
        {"stop, header", "POST", "/stop", stopBody(kId), true, false, 200},
        {"stop, header and trailer", "POST", "/stop", stopBody(kId), true, true, 200},
    };
    for (const Case& c : cases) {
        namespace net = boost::asio;
        namespace http = boost::beast::http;
        // Each case opens a new connection, because its request ends with Connection: close.
        net::io_context ioc;
        net::ip::tcp::socket socket(ioc);
        socket.connect({net::ip::make_address_v4("127.0.0.1"), helper->port()});
        std::ostringstream chunk;
        // A chunk is its size in hex, the data and a line end, so 48 bytes would be announced as
        // 30. An empty body must add no chunk, since a chunk of size zero already ends the body.
        if (!c.body.empty()) chunk << std::hex << c.body.size() << "\r\n" << c.body << "\r\n";
        // The zero chunk comes after the data, then the optional trailer field, then the empty
        // line that ends the message. The same field text serves both places, so position is the
        // only difference.
        const std::string request = c.method + " " + c.target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(helper->port()) +
                                    "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n" +
                                    (c.inHeader ? secretField : "") + "Connection: close\r\n\r\n" +
                                    chunk.str() + "0\r\n" + (c.inTrailer ? secretField : "") + "\r\n";
        net::write(socket, net::buffer(request));
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> reply;
        boost::system::error_code ec;
        // Reads one complete reply and decodes it, so the body can be compared without parsing the
        // header by hand.
        http::read(socket, buffer, reply, ec);
        ASSERT_FALSE(ec) << c.label << ": " << ec.message();
        EXPECT_EQ(reply.result_int(), c.status) << c.label;
        // Only the refusals have a fixed body to compare; for the accepted stops the status is
        // enough.
        if (c.status == 403) {
            EXPECT_EQ(reply.body(), forbidden) << c.label;
        }
    }
}

TEST_F(HelperApi, RefusedRequestsCannotPushTheLogOut) {
    auto helper = startHelper();
    ASSERT_TRUE(helper);
    helper->get("/ping?coreSha256=nope");
    helper->get("/ping?coreSha256=nope");
    // Far more refusals than the ring holds lines.
    for (int i = 0; i < 150; ++i) {
        // Even rounds ask for /logs and odd ones for /stop, so the refusals are counted across
        // routes. Round 0 is a GET of /logs, which is why that path is named in the log.
        const bool logs = i % 2 == 0;
        const HttpReply reply = helper->request({logs ? "GET" : "POST",
                                                 logs ? "/logs" : "/stop",
                                                 logs ? "" : stopBody(kId),
                                                 {{"Content-Type", kJson}},
                                                 true,
                                                 false});
        // Stops at the first surprise, because the count expected below holds only if all 150
        // requests were refused.
        ASSERT_EQ(reply.status, 403u);
    }
    // The first refusal gets its own line and the other 150 - 1 = 149 share one counting line, so
    // both earlier ping lines survive. This read carries the secret and is not counted.
    EXPECT_EQ(helper->get("/logs").body,
              "Helper ping rejected a Core SHA256 mismatch\n"
              "Helper ping rejected a Core SHA256 mismatch\n"
              "Helper refused /logs: missing or wrong secret\n"
              "Helper refused 149 more requests");
}

TEST_F(HelperApi, ReportsWhyItRefusesTheSecretFile) {
    TempDir dir;
    const auto good = dir.path() / "good";
    // A valid file serves as the base, so that the copy and the link made from it each have just
    // one defect.
    ASSERT_TRUE(writeInstallationSecret(good, ::geteuid()));
    const auto open = dir.path() / "open";
    // The content stays valid, so the read permission for others, given next, is the only reason
    // left to refuse this file.
    std::filesystem::copy_file(good, open);
    std::filesystem::permissions(open,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    const auto malformed = dir.path() / "malformed";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode is reduced to owner read. That mode rules out the permission complaint and leaves
    // the content as the cause.
    std::ofstream(malformed) << "not a secret\n";
    std::filesystem::permissions(malformed, std::filesystem::perms::owner_read);
    const auto link = dir.path() / "link";
    // The target is a valid secret, yet the link must be refused; the expected text is the system
    // message for ELOOP.
    std::filesystem::create_symlink(good, link);
    struct Case {
        std::filesystem::path file;
        std::string cause;
    };
    const std::vector<Case> cases{
        {open, "helper secret is readable by others"},
        {malformed, "helper secret is malformed"},
        {link, "Too many levels of symbolic links"},
        {dir.path() / "missing", "No such file or directory"},
    };
    // A taken port ends the service right after it has read the secret.
    namespace net = boost::asio;
    net::io_context ioc;
    // Port 0 lets the system pick a free port. The acceptor listens on it until the test ends, so
    // each run below finds it occupied.
    net::ip::tcp::acceptor taken(ioc, {net::ip::make_address_v4("127.0.0.1"), 0});
    for (const Case& c : cases) {
        // The exit status comes from the occupied port and would be 1 for a good secret as well.
        // The reason for refusing the file therefore has to be read from the error output.
        const RunResult run =
            runProgram(testProgramDir() / "BriselHelperService", {},
                       {{"BRISEL_HELPER_PORT", std::to_string(taken.local_endpoint().port())},
                        {"BRISEL_HELPER_PROGRAM_DIR", folder.path().string()},
                        {"BRISEL_HELPER_SECRET_FILE", c.file.string()},
                        {"NOTIFY_SOCKET", ""}});
        EXPECT_EQ(run.exitStatus, 1) << c.file;
        const auto line = run.err.find("Helper has no usable installation secret: ");
        ASSERT_NE(line, std::string::npos) << c.file << ": " << run.err;
        // The search starts at the line found above, so an unrelated message printed earlier
        // cannot satisfy it.
        EXPECT_NE(run.err.find(c.cause, line), std::string::npos) << c.file << ": " << run.err;
    }
}

TEST_F(HelperApi, PingOpensTheCoreFileOnlyWhenItChanged) {
    auto helper = startHelper();
    ASSERT_TRUE(helper);
    // Non-blocking, so that reading an empty queue returns at once instead of hanging the test.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.core().c_str(), IN_OPEN), 0);
    // How often the core file was opened since the last call.
    auto opens = [&] {
        int count = 0;
        // Aligned because the bytes are read in place as inotify_event records.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0) return count;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++count;
                // Records vary in length: a fixed head and then len bytes of name. Stepping by the
                // head alone would land inside a name whenever len is not zero.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    };
    const std::string ping = "/ping?coreSha256=" + testCoreDigest();
    const auto pingOk = [&] { return helper->get(ping).status == 200u; };
    // The first pings may open the file to compute its digest; only later ones have to do without.
    ASSERT_TRUE(pingOk());
    ASSERT_TRUE(pingOk());
    // Discards the opens made so far, so that the next count covers the five pings alone.
    opens();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pingOk());
    EXPECT_EQ(opens(), 0);

    // A start still reads the file it launches.
    const HttpReply started = helper->postJson("/start", startBody(kId));
    EXPECT_EQ(started.status, 200u) << started.body;
    EXPECT_GE(opens(), 1);
    // Ends the core and its session before the file is changed and removed.
    EXPECT_EQ(helper->postJson("/stop", stopBody(kId)).status, 200u);

    // A changed file is opened again; a missing one fails.
    std::filesystem::permissions(folder.core(), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::remove);
    // Clears the opens caused by the start, so the next count belongs to the ping alone.
    opens();
    // Dropping a permission bit changes the file's metadata and not its bytes, so the digest still
    // matches and the ping succeeds after another look at the file.
    ASSERT_TRUE(pingOk());
    EXPECT_GE(opens(), 1);
    // The digest found earlier must not answer for a file that is gone.
    std::filesystem::remove(folder.core());
    const HttpReply missing = helper->get(ping);
    EXPECT_EQ(missing.status, 409u);
    EXPECT_EQ(missing.body, "No such file or directory (os error 2)");
    ::close(watch);
}

TEST_F(HelperApi, ClosesConnectionsThatStallMidRequest) {
    // A short limit of 100 ms keeps the test quick.
    auto helper = startHelper({{"BRISEL_HELPER_READ_TIMEOUT_MS", "100"}});
    ASSERT_TRUE(helper);
    namespace net = boost::asio;
    net::io_context ioc;
    net::ip::tcp::socket socket(ioc);
    socket.connect({net::ip::make_address_v4("127.0.0.1"), helper->port()});
    // The empty line that ends a request header is left out on purpose, so the service keeps
    // waiting for more until its limit runs out.
    net::write(socket, net::buffer(std::string("GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n")));
    char byte;
    boost::system::error_code ec;
    // Blocks until the service acts. End of file with no bytes means an orderly close without any
    // reply.
    const std::size_t n = socket.read_some(net::buffer(&byte, 1), ec);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ec, net::error::eof);
    // The service itself goes on serving.
    EXPECT_EQ(helper->get("/logs").status, 200u);
}

TEST_F(HelperApi, FailsWhenThePortIsTaken) {
    namespace net = boost::asio;
    net::io_context ioc;
    net::ip::tcp::acceptor taken(ioc, {net::ip::make_address_v4("127.0.0.1"), 0});
    // Starts at a value that no exited process reports, so a status that was never filled in
    // cannot pass for the expected 1.
    int exitStatus = -1;
    // Asks for the port that the acceptor above holds. The start has to give null and hand back
    // the exit status through the pointer.
    auto helper = HelperProcess::start(
        {testProgramDir() / "BriselHelperService", folder.path(), {}, taken.local_endpoint().port()},
        &exitStatus);
    EXPECT_FALSE(helper);
    EXPECT_EQ(exitStatus, 1);
}

TEST_F(HelperApi, StopsCleanlyOnSigtermClosingIdleConnections) {
    auto helper = startHelper();
    ASSERT_TRUE(helper);
    // A full request first shows that the service is up before it is told to stop.
    EXPECT_EQ(helper->get("/logs").status, 200u);
    // A kept-alive connection that sends nothing does not hold the stop up.
    namespace net = boost::asio;
    net::io_context ioc;
    net::ip::tcp::socket idle(ioc);
    idle.connect({net::ip::make_address_v4("127.0.0.1"), helper->port()});
    // Returns the exit status, so 0 means a regular end and not death by the signal.
    EXPECT_EQ(helper->stop(), 0);
    char byte;
    boost::system::error_code ec;
    EXPECT_EQ(idle.read_some(net::buffer(&byte, 1), ec), 0u);
    // Either result is a closed connection. The system resets one that was still waiting to be
    // accepted when the listener closed, while an accepted one sees end of file.
    EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
}

}  // namespace
}  // namespace brisel::helper

namespace brisel::helper {
namespace {

// The shipped program expects exactly the core shipped beside it.
TEST(HelperShippedProgram, AcceptsTheCoreOfItsManifest) {
    const std::filesystem::path program(brisel::test::programFile(""));
    // Both files are needed: the manifest gives the expected digest and the core is what the ping
    // checks. A build without them skips the test instead of failing.
    if (!std::filesystem::exists(program / "OmbrixCore") ||
        !std::filesystem::exists(program / "manifest.json"))
        GTEST_SKIP() << "no core in the program folder";
    std::ifstream in(program / "manifest.json");
    // The inner parentheses keep this from being parsed as a function declaration.
    const std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string digest = test::jsonField(manifest, "coreSha256");
    // A SHA-256 digest has 64 hex digits. Stopping here keeps a missing or cut field from showing
    // up later as a puzzling 409.
    ASSERT_EQ(digest.size(), 64u);
    // No core folder is passed, unlike in the fixture above, so the program has to find the core
    // in its own place.
    auto helper = test::HelperProcess::start({program / "BriselHelperService", {}, {}, {}});
    ASSERT_TRUE(helper);
    const test::HttpReply reply = helper->get("/ping?coreSha256=" + digest);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, std::filesystem::weakly_canonical(program / "BriselHelperService").string());
    EXPECT_EQ(reply.header("x-ombrix-helper-protocol"), "6");
}

}  // namespace
}  // namespace brisel::helper
