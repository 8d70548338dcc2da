/*
 * Runs AccountClient against a real local HTTP server and checks what goes out, what comes back
 * and how the session ends. Each test builds a ClientFixture, registers routes, sends requests to
 * completion, then reads what the server saw, the expiry count, the dialogs and the log. A reply
 * that means an expired login passes from the client to AccountSession, which runs the expiry
 * hooks and asks the scripted host for a dialog. Tests that need cookies call signIn first, and
 * that call is itself the first recorded request.
 */
#include "app/custom/service/account_client.h"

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
using namespace std::chrono_literals;

// Both sides use this key: encrypted() builds replies with it and the fixture gives it to the
// client as replyKey. If the two differed, the encrypted routes would fail to decrypt.
const QByteArray kKey = "testkey0001";

// RC4 is symmetric, so the service's own function can make the ciphertext that the client later
// undoes. Base64 goes on last, since raw cipher bytes would not travel as text.
std::string encrypted(const std::string& json) {
    return RC4Service::rc4Base(QByteArray::fromStdString(json), kKey).toBase64().toStdString();
}

// The view layer's part, scripted: it records each dialog and closes it
// when the test says so.
class ScriptedDialogHost : public ReLoginDialogHost {
  public:
    bool ready() const override { return hasPage; }
    // Keeps the callback instead of calling it, so the dialog counts as open until a test calls
    // close. A second show overwrites the first callback.
    void show(const ReLoginDialogText& text, std::function<void(bool)> closed) override {
        shown.push_back(text);
        close = std::move(closed);
    }
    void openLoginPage() override {
        pages = {"LoginPage"};
        ++loginOpened;
    }

    bool hasPage = true;
    std::vector<ReLoginDialogText> shown;
    std::function<void(bool)> close;
    std::vector<std::string> pages{"HomePage", "ShopPage"};
    int loginOpened = 0;
};

// Member order matters: the jar is built from the store, the session from the jar, base from the
// running server, and the client last from the session and options(). Members are destroyed in
// reverse, so the client goes before everything its callbacks use.
struct ClientFixture {
    test::AccountStore store;
    SelectiveCookieJar jar{*store.preferences, store.protection};
    AccountSession session{jar};
    ScriptedDialogHost host;
    HttpServer server;
    QString base = QString::fromStdString(server.baseUrl());
    int expiries = 0;
    QStringList logs;
    AccountClient client{session, options()};

    ClientFixture() {
        session.setDialogHost(&host);
        session.addExpiryHook([this] { ++expiries; });
    }

    // Runs while the client member is being initialised, and again in the time-out test, which
    // shortens two limits in its own copy. The lambdas capture the fixture, so they must not
    // outlive it.
    AccountClientOptions options() {
        AccountClientOptions out;
        out.connectTimeout = 2s;
        out.sendTimeout = 2s;
        out.receiveTimeout = 2s;
        out.replyKey = kKey;
        // Read through the fixture on each call rather than copied, so a test can clear base after
        // the client exists.
        out.baseUrl = [this] { return base; };
        out.packageInfo = [] {
            return std::pair<QString, QString>{QStringLiteral("1.2.3"), QStringLiteral("123")};
        };
        out.debugLog = [this](const QString& line) { logs << line; };
        return out;
    }

    AccountReply send(AccountRequest request) { return test::runTask(client.send(std::move(request))); }
    // Hands back a copy of the failure for inspection. A request that succeeds throws
    // runtime_error instead, so a test cannot pass by accident; other exception types pass
    // straight through.
    AccountRequestFailure fail(AccountRequest request) {
        try {
            send(std::move(request));
        } catch (const AccountRequestFailure& failure) {
            return failure;
        }
        throw std::runtime_error("the request did not fail");
    }
    // Signs in through the login route, which sets the session cookies.
    void signIn() {
        // The Expires date has a comma of its own, so splitting the header at every comma would
        // cut the key cookie in two. The stray cookie is there to show that unknown names are not
        // sent on.
        server.route("POST", "/v1/login", [](const auto&) {
            // Several cookies in one header value; the stand-in's own tests
            // send them as separate headers.
            return Reply::text(200, encrypted(R"({"code":200,"data":{"user_id":7}})"))
                .withHeader("Set-Cookie",
                            "uid=7; Path=/, key=s3cr3t-key; Expires=Wed, 21 Oct 2026 07:28:00 GMT, "
                            "email=a%40b.test, stray=should-not-travel");
        });
        AccountRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/v1/login");
        request.jsonBody = Json{{"username", "a@b.test"}, {"password", "hunter2-pass"}, {"device_id", "d"}};
        send(request);
    }
};

AccountRequest get(const char* path) {
    AccountRequest request;
    request.path = QString::fromLatin1(path);
    return request;
}

TEST(AccountClientTest, MarksRequestsAndKeepsTheCallersHeaders) {
    ClientFixture f;
    f.server.route("GET", "/v1/config", [](const auto&) { return Reply::json(200, R"({"banner":[]})"); });
    AccountRequest request = get("/v1/config");
    // The caller's value must win over the 1.2.3 that packageInfo supplies, while version_code,
    // which the caller leaves out, still comes from there as 123.
    request.headers.push_back({"version_name", "custom"});
    const AccountReply reply = f.send(request);
    EXPECT_FALSE(reply.bodyIsText);
    EXPECT_EQ(reply.body, Json::parse(R"({"banner":[]})"));
    const auto seen = f.server.requests().at(0);
    EXPECT_EQ(seen.header("version_name"), "custom");
    EXPECT_EQ(seen.header("version_code"), "123");
    EXPECT_EQ(seen.header("channel"), "windows");
    EXPECT_EQ(seen.header("os"), "windows");
    EXPECT_EQ(seen.header("accept"), "application/json");
    EXPECT_EQ(seen.header("cookie"), std::nullopt);
}

TEST(AccountClientTest, WithoutADiscoveredBackendTheRequestFails) {
    ClientFixture f;
    f.base.clear();
    const AccountRequestFailure failure = f.fail(get("/v1/config"));
    // An empty base stops the request before the network: the failure carries no reply and the
    // server counts nothing.
    EXPECT_FALSE(failure.reply());
    EXPECT_TRUE(failure.describe().contains(QLatin1Char('\n')));
    EXPECT_EQ(f.server.requestCount(), 0u);
}

TEST(AccountClientTest, DecryptsTheEncryptedRoutes) {
    ClientFixture f;
    // Picks the reply by call number: 1 and 2 are encrypted, 3 is plain JSON, 4 is text not made
    // by encrypted(), and 5 is encrypted with a trailing line break. The sends below must keep
    // this order.
    int calls = 0;
    f.server.route("GET", "/v1/userinfo", [&](const auto&) {
        ++calls;
        if (calls == 3) {
            return Reply::json(200, R"({"code":200,"data":{"user_id":9}})");
        }
        if (calls == 4) {
            return Reply::text(200, "bm90IHJjNA==");
        }
        if (calls == 5) {
            return Reply::text(200,
                               encrypted(R"({"code":200,"data":{"user_id":9,"username":"名"}})") + "\r\n");
        }
        return Reply::text(200, encrypted(R"({"code":200,"data":{"user_id":9,"username":"名"}})"));
    });
    const Json expected = Json::parse(R"({"code":200,"data":{"user_id":9,"username":"名"}})");
    // Two replies decrypt independently, each from the start of the keystream.
    EXPECT_EQ(f.send(get("/v1/userinfo")).body, expected);
    EXPECT_EQ(f.send(get("/v1/userinfo")).body, expected);
    // A body the server already sent as JSON passes unchanged.
    EXPECT_EQ(f.send(get("/v1/userinfo")).body, Json::parse(R"({"code":200,"data":{"user_id":9}})"));
    // A body that does not decrypt fails with the fixed text, and is no
    // expired session.
    const AccountRequestFailure failure = f.fail(get("/v1/userinfo"));
    EXPECT_EQ(failure.errorValue(), QStringLiteral("接口返回值解析失败"));
    EXPECT_TRUE(failure.describe().endsWith(QStringLiteral("\n接口返回值解析失败")));
    EXPECT_EQ(f.expiries, 0);
    // A line break after the text is no part of it.
    EXPECT_EQ(f.send(get("/v1/userinfo")).body, expected);
    // A route that is not encrypted keeps its text.
    f.server.route("GET", "/v1/config", [](const auto&) { return Reply::text(200, encrypted("{}")); });
    EXPECT_TRUE(f.send(get("/v1/config")).bodyIsText);
}

TEST(AccountClientTest, SessionCookiesTravelOnlyWhereTheyBelong) {
    ClientFixture f;
    f.signIn();
    EXPECT_TRUE(f.jar.isLogin());
    // Stored sealed, never in clear.
    EXPECT_FALSE(f.store.preferencesFile().contains("s3cr3t-key"));

    HttpServer other;
    other.route("GET", "*", [](const auto&) { return Reply::json(200, R"({"code":200,"data":{}})"); });
    f.server.route("GET", "/v1/userinfo",
                   [](const auto&) { return Reply::json(200, R"({"code":200,"data":{}})"); });
    f.server.route("GET", "/v1/config", [](const auto&) { return Reply::json(200, "{}"); });
    f.server.route("GET", "/user/shop", [&](const auto&) {
        return Reply::text(307, "").withHeader("Location", other.baseUrl() + "/user/shop");
    });
    f.server.route("GET", "/user/invite",
                   [](const auto&) { return Reply::text(302, "").withHeader("Location", "/user/invite2"); });
    f.server.route("GET", "/user/invite2", [](const auto&) { return Reply::json(200, "{}"); });

    // The order of these four calls fixes the indexes used below. Sign-in is 0, then userinfo 1,
    // config 2, shop 3 and invite 4; the followed redirect adds invite2 as 5. The shop's second
    // hop reaches the other server and is not counted here.
    f.send(get("/v1/userinfo"));
    f.send(get("/v1/config"));
    f.send(get("/user/shop"));
    f.send(get("/user/invite"));
    const auto seen = f.server.requests();
    // The five names only, in their order; the manager's own jar adds nothing.
    EXPECT_EQ(seen.at(1).header("cookie"), "uid=7; email=a%40b.test; key=s3cr3t-key");
    // This route gets no cookie even with a live session, so being signed in is not enough; the
    // path matters too.
    EXPECT_EQ(seen.at(2).header("cookie"), std::nullopt);
    // A redirect within the origin keeps the cookie; to another origin it goes
    // without it.
    EXPECT_EQ(seen.at(4).target, "/user/invite");
    EXPECT_EQ(seen.at(5).target, "/user/invite2");
    EXPECT_TRUE(seen.at(5).header("cookie"));
    ASSERT_EQ(other.requestCount(), 1u);
    EXPECT_EQ(other.requests().at(0).header("cookie"), std::nullopt);

    // Nothing secret reaches the log. (The request log is written only where
    // assertions are on, as in the client's debug builds; a release build
    // writes none, and holds no secret either.)
    const QString log = f.logs.join(QLatin1Char('\n'));
#ifndef NDEBUG
    EXPECT_TRUE(log.contains(QStringLiteral("/v1/login")));
#else
    EXPECT_TRUE(log.isEmpty());
#endif
    for (const char* secret : {"hunter2-pass", "s3cr3t-key", "uid=7", "should-not-travel"}) {
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
    }
}

TEST(AccountClientTest, LoginRedirectsEndTheSession) {
    ClientFixture f;
    f.signIn();
    f.server.route("GET", "/user/invite", [](const auto&) {
        return Reply::text(302, "").withHeader("Location", "/auth/login?from=invite");
    });
    f.server.route("GET", "/user/shop", [](const auto&) {
        return Reply::text(302, "").withHeader("Location", "/shop/elsewhere");
    });
    // Redirects stay unfollowed so that the client judges the 302 itself. Both routes answer 302
    // and only the Location differs: /shop/elsewhere is an ordinary failure, /auth/login ends the
    // session.
    AccountRequest elsewhere = get("/user/shop");
    elsewhere.followRedirects = false;
    const AccountRequestFailure other = f.fail(elsewhere);
    EXPECT_EQ(other.kind(), HttpErrorKind::badResponse);
    EXPECT_EQ(other.reply()->status, 302);
    EXPECT_EQ(f.expiries, 0);
    EXPECT_TRUE(f.jar.isLogin());

    AccountRequest invite = get("/user/invite");
    invite.replyType = AccountReplyType::plain;
    invite.followRedirects = false;
    f.fail(invite);
    EXPECT_EQ(f.expiries, 1);
    EXPECT_FALSE(f.jar.isLogin());
    // The expiry count is right as soon as the send ends, but the dialog may come later through
    // the event loop, so it is waited for.
    EXPECT_TRUE(test::waitFor([&] { return f.host.shown.size() == 1; }));
    EXPECT_EQ(f.host.shown[0].text, QStringLiteral("您的登录已过期，请重新登录"));
    EXPECT_FALSE(f.host.shown[0].dismissible);
}

TEST(AccountClientTest, ExpiredRepliesShowOneDialogThatLeadsToTheLoginPage) {
    ClientFixture f;
    f.signIn();
    // The HTTP status is 200 and only the code in the body says 401, so the send succeeds while
    // the session still expires.
    f.server.route("GET", "/v1/userinfo",
                   [](const auto&) { return Reply::json(200, R"({"code":401,"msg":"expired"})"); });
    // Three expired replies together: each clears the session, one dialog.
    auto first = f.client.send(get("/v1/userinfo"));
    auto second = f.client.send(get("/v1/userinfo"));
    auto third = f.client.send(get("/v1/userinfo"));
    // The caller still gets the reply.
    EXPECT_EQ(test::runTask(std::move(first)).body["code"], 401);
    test::runTask(std::move(second));
    test::runTask(std::move(third));
    EXPECT_EQ(f.expiries, 3);
    EXPECT_TRUE(test::waitFor([&] { return !f.host.shown.empty(); }));
    // Lets any further queued dialog arrive before counting; without this a second one could turn
    // up after the check.
    test::drainPostedEvents();
    EXPECT_EQ(f.host.shown.size(), 1u);
    EXPECT_TRUE(f.session.isReLoginDialogShowing());
    // Closing with true must clear the flag and replace both starting pages with the login page
    // alone.
    f.host.close(true);
    EXPECT_FALSE(f.session.isReLoginDialogShowing());
    EXPECT_EQ(f.host.pages, std::vector<std::string>{"LoginPage"});

    // A code given as text is no expiry; a status 403 is.
    f.server.route("GET", "/v1/config", [](const auto&) { return Reply::json(200, R"({"code":"401"})"); });
    f.send(get("/v1/config"));
    EXPECT_EQ(f.expiries, 3);
    f.server.route("GET", "/user/shop", [](const auto&) { return Reply::json(403, R"({"msg":"no"})"); });
    EXPECT_EQ(f.fail(get("/user/shop")).reply()->status, 403);
    EXPECT_EQ(f.expiries, 4);
    EXPECT_TRUE(test::waitFor([&] { return f.host.shown.size() == 2; }));
}

TEST(AccountClientTest, TheDialogFlagIsClearedHoweverTheDialogCloses) {
    ClientFixture f;
    // Here the HTTP status alone marks the expiry, the body being an empty object. There is no
    // sign-in either, so a session without cookies still runs its hooks.
    f.server.route("GET", "/v1/userinfo", [](const auto&) { return Reply::json(401, "{}"); });
    // Before the first page exists: the session is cleared, no dialog.
    f.host.hasPage = false;
    f.fail(get("/v1/userinfo"));
    EXPECT_EQ(f.expiries, 1);
    test::drainPostedEvents();
    EXPECT_TRUE(f.host.shown.empty());
    EXPECT_FALSE(f.session.isReLoginDialogShowing());

    f.host.hasPage = true;
    f.fail(get("/v1/userinfo"));
    EXPECT_TRUE(test::waitFor([&] { return f.host.shown.size() == 1; }));
    // Closed some other way (the window closed it): the flag still clears
    // and no login page is forced.
    f.host.close(false);
    EXPECT_FALSE(f.session.isReLoginDialogShowing());
    EXPECT_EQ(f.host.loginOpened, 0);
    // If the flag had stuck after close(false), this expiry would bring no second dialog.
    f.fail(get("/v1/userinfo"));
    EXPECT_TRUE(test::waitFor([&] { return f.host.shown.size() == 2; }));
}

TEST(AccountClientTest, TimeOutsFailWithTheirKind) {
    ClientFixture f;
    f.server.route("GET", "/v1/config", [](const auto&) { return Reply::silence(); });
    AccountClientOptions quick = f.options();
    quick.receiveTimeout = 200ms;
    // Send and receive limits are equal, so the kind checked below tells which stage timed out,
    // not which limit was shorter.
    quick.sendTimeout = 200ms;
    AccountClient client(f.session, quick);
    try {
        test::runTask(client.send(get("/v1/config")));
        FAIL() << "no time-out";
    } catch (const AccountRequestFailure& failure) {
        EXPECT_EQ(failure.kind(), HttpErrorKind::receiveTimeout);
        EXPECT_FALSE(failure.reply());
    }
    EXPECT_EQ(f.expiries, 0);
}

}  // namespace
}  // namespace brisel
