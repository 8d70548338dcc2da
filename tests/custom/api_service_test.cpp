/*
 * Drives the account calls against an in-process HTTP server and checks both directions of the
 * exchange. A test sets a canned reply on a route, runs the asynchronous call to its end with
 * test::runTask, then reads the decoded result and the request that the server recorded. The route
 * has to be in place before the call, and the recorded request can be read only after it. Some
 * replies are encrypted with the shared key and others are plain JSON text, so both ways of
 * reading a body are covered.
 */
#include "app/custom/service/api_service.h"

#include "app/custom/service/rc4_service.h"
#include "net_standin/http_server.h"
#include "tests/common/task_util.h"
#include "tests/custom/custom_test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using net_standin::HttpServer;
using net_standin::Reply;

// Used both to encrypt the canned replies and as the client's replyKey; if the two differed, the
// encrypted replies could not be read.
const QByteArray kApiKey = "testkey0002";

// RC4 is its own inverse, so the function that the client side uses to decrypt also serves to
// encrypt here. The cipher bytes are then written as base64, which makes them a text body.
std::string apiEncrypted(const std::string& json) {
    return RC4Service::rc4Base(QByteArray::fromStdString(json), kApiKey).toBase64().toStdString();
}

// Members are built from top to bottom and destroyed in reverse. The jar needs the store, the
// session the jar, the client the session and the api the client, so the declaration order must
// stay as it is.
struct ApiFixture {
    test::AccountStore store;
    SelectiveCookieJar jar{*store.preferences, store.protection};
    AccountSession session{jar};
    HttpServer server;
    AccountClient client{session, options()};
    ApiService api{client};

    // Runs while the client member is being built, when the server above it already exists. The
    // base URL is a function that captures this, so the fixture must stay at one address while the
    // client lives.
    AccountClientOptions options() {
        AccountClientOptions out;
        out.replyKey = kApiKey;
        out.baseUrl = [this] { return QString::fromStdString(server.baseUrl()); };
        out.debugLog = [](const QString&) {};
        return out;
    }
    // Needs at least one recorded request, since back() on an empty list is undefined. A body that
    // is not JSON throws.
    Json lastBody() const { return Json::parse(server.requests().back().body); }
};

TEST(ApiServiceTest, LoginReadsTheLooseEnvelope) {
    ApiFixture f;
    f.server.route("POST", "/v1/login", [](const auto&) {
        return Reply::text(200,
                           apiEncrypted(R"({"code":"200","msg":null,"info":"欢迎","data":{"user_id":5}})"));
    });
    const auto reply =
        test::runTask(f.api.login(QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("dev")));
    // The code arrives as the string "200" and is read as a number. The null "msg" is passed over,
    // and the message comes from "info".
    EXPECT_EQ(reply.code, 200);
    EXPECT_EQ(reply.message(), "欢迎");
    EXPECT_EQ(reply.data->userId, 5);
    EXPECT_EQ(f.lastBody(), Json::parse(R"({"username":"ann","password":"pw","device_id":"dev"})"));
    EXPECT_EQ(f.server.requests().back().header("content-type"), "application/json");
}

TEST(ApiServiceTest, RequestBodies) {
    ApiFixture f;
    // One wildcard route serves the different POST paths of this test. Its empty object carries no
    // message, so message() gives the text "Failed".
    f.server.route("POST", "*", [](const auto&) { return Reply::json(200, R"({})"); });
    EXPECT_EQ(test::runTask(f.api.registerAccount(QStringLiteral("a@b.test"), QString(), QStringLiteral("pw"),
                                                  QStringLiteral("dev"), std::nullopt))
                  .message(),
              "Failed");
    // Comparing the dumped text checks the order of the keys as well as their values. The empty
    // second argument becomes "code":"0", the password is sent twice, and an absent email code
    // leaves its key out altogether.
    EXPECT_EQ(f.lastBody().dump(),
              R"({"device_id":"dev","name":"","email":"a@b.test","passwd":"pw","repasswd":"pw","code":"0"})");
    test::runTask(f.api.registerAccount(QStringLiteral("a@b.test"), QStringLiteral("INV"),
                                        QStringLiteral("pw"), QStringLiteral("dev"), QStringLiteral("1234")));
    EXPECT_EQ(f.lastBody()["code"], "INV");
    EXPECT_EQ(f.lastBody()["emailcode"], "1234");
    test::runTask(
        f.api.bindEmail(QString(), QStringLiteral("n@b.test"), QStringLiteral("pw"), QStringLiteral("d")));
    // Here an empty argument stays an empty string, unlike the "code" field above, which turns
    // into "0".
    EXPECT_EQ(f.lastBody().dump(),
              R"({"init_email":"","email":"n@b.test","passwd":"pw","repasswd":"pw","device_id":"d"})");
    test::runTask(f.api.changePassword(QStringLiteral("o"), QStringLiteral("n"), QStringLiteral("n")));
    EXPECT_EQ(f.lastBody().dump(), R"({"oldpwd":"o","pwd":"n","repwd":"n"})");
    EXPECT_EQ(f.server.requests().back().target, "/user/password");
}

TEST(ApiServiceTest, DeviceLoginGivesNothingForAnythingButAUser) {
    ApiFixture f;
    // The handler holds this string by reference, so assigning a new text changes the next reply
    // without setting the route again.
    std::string reply = R"({"code":200,"data":[1]})";
    f.server.route("POST", "/auth/no_register",
                   [&](const auto&) { return Reply::text(200, apiEncrypted(reply)); });
    EXPECT_EQ(test::runTask(f.api.fastLogin(QStringLiteral("dev"))), std::nullopt);
    EXPECT_EQ(f.lastBody(), Json::parse(R"({"device_id":"dev","channel":"windows"})"));
    // A complete user record is still refused when the code is not 200.
    reply = R"({"code":500,"data":{"user_id":3}})";
    EXPECT_EQ(test::runTask(f.api.fastLogin(QStringLiteral("dev"))), std::nullopt);
    reply = R"({"code":200,"data":{"user_id":1234,"is_qlogin":true}})";
    EXPECT_EQ(test::runTask(f.api.fastLogin(QStringLiteral("dev")))->userId, 1234);
}

TEST(ApiServiceTest, RepliesThatAreNoObjectFail) {
    ApiFixture f;
    f.server.route("GET", "/v1/config", [](const auto&) { return Reply::json(200, "[1, 2]"); });
    // Caught by hand because the text of the error is checked too: the body is valid JSON, but an
    // array where an object is needed.
    try {
        test::runTask(f.api.getConfig());
        FAIL() << "no failure";
    } catch (const ApiReadError& error) {
        EXPECT_EQ(std::string(error.what()), "无法解析响应数据: List<dynamic>");
    }
    // Text that is not JSON at all reaches the caller as the JSON library's own parse error, not
    // as ApiReadError.
    f.server.route("GET", "/api/v2/public", [](const auto&) { return Reply::text(200, "{nope"); });
    EXPECT_THROW(test::runTask(f.api.getPublicInfo()), Json::parse_error);
    // The envelope decrypts and parses, but has no user record in it, which this call cannot do
    // without.
    f.server.route("GET", "/v1/userinfo",
                   [](const auto&) { return Reply::text(200, apiEncrypted(R"({"code":200})")); });
    EXPECT_THROW(test::runTask(f.api.getUserInfo()), RecordReadError);
    // Success can also be told by "ret":1 with no "code" present.
    f.server.route("POST", "/auth/send", [](const auto&) { return Reply::text(200, R"({"ret":1})"); });
    EXPECT_TRUE(test::runTask(f.api.sendCode(QStringLiteral("a@b.test"))).isSuccess());
}

}  // namespace
}  // namespace brisel
