// BriselNetStandin's account backend through a plain HTTP client: the replies
// encrypted on exactly their routes, the session cookies set on exactly
// theirs and checked where a session is needed, the expired-session forms,
// the storefront, the invitation forms and the account flows.

#include "net_standin/reply_cipher.h"
#include "tests/net_standin/standin_harness.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace {

using namespace brisel::test;
using net_standin::decryptReply;

constexpr const char* kKey = "TestKey-123";

// Every fixture process starts with these arguments. The control() calls in the tests go with
// --test-control, and the key after --reply-key must stay the one decryptReply is given here.
QStringList withKey() {
    return {QStringLiteral("--test-control"), QStringLiteral("--reply-key"), QLatin1String(kKey)};
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// The JSON of an encrypted reply; fails the test when it is not one.
Json decrypted(const HttpResult& result, const std::string& key = kKey) {
    // Checked before decrypting, so that a route which answers in plain JSON is reported as that
    // and not as a base64 failure.
    EXPECT_FALSE(Json::accept(result.body)) << "a plain JSON body: " << result.body;
    const auto text = decryptReply(key, result.body);
    EXPECT_TRUE(text) << "not base64: " << result.body;
    // The failure recorded here does not stop the test. The caller gets a null Json, on which at()
    // throws, and GoogleTest reports that as a further failure.
    if (!text || !Json::accept(*text)) {
        ADD_FAILURE() << "does not decrypt to JSON";
        return Json();
    }
    return Json::parse(*text);
}

// "name=value" of every Set-Cookie (several cookies may share one header).
std::map<std::string, std::string> setCookies(const HttpResult& result) {
    // Keyed by cookie name, so a name that is set twice keeps the last value.
    std::map<std::string, std::string> out;
    for (const auto& header : result.headersNamed("set-cookie")) {
        std::size_t at = 0;
        while (at < header.size()) {
            // Split at ", name=" but not at the comma of an Expires date.
            std::size_t end = at;
            // Looks for the comma that ends this cookie. In "uid=1; Expires=Thu, 01 Jan 2026
            // 00:00:00 GMT; Path=/, key=ab" the text after the first comma is "01 Jan", where a
            // space comes before any '=', so the search goes on. After the second comma "key="
            // reaches its '=' first, and the cookie ends there.
            for (;;) {
                end = header.find(',', end);
                if (end == std::string::npos) break;
                // A comma with nothing but spaces after it gives npos here. The test below then
                // refuses it, and the next find runs off the end and leaves the loop.
                const std::size_t next = header.find_first_not_of(' ', end + 1);
                const std::size_t eq = header.find('=', next);
                const std::size_t stop = header.find_first_of(";, ", next);
                // npos is the largest size_t, so a last cookie without attributes, where no stop
                // character is found, still passes eq < stop.
                if (next != std::string::npos && eq != std::string::npos && eq < stop) break;
                ++end;
            }
            const std::string cookie =
                header.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // Drops the space left after a separating comma and cuts at the first ';', so the
            // attributes are gone. Without a ';' the length comes out huge and substr clamps it to
            // the end of the text.
            const std::string pair = cookie.substr(cookie.find_first_not_of(' '),
                                                   cookie.find(';') - cookie.find_first_not_of(' '));
            // Splits at the first '=' only, so a value may hold more of them. An empty value is
            // kept as "", which is how the tests see a cleared cookie or a device account without
            // an e-mail.
            out[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    return out;
}

// Turns the cookies of a reply into one request header, such as "uid=1002; email=...; key=...".
// The names come in a fixed order, and a jar with none of them gives an empty string.
std::string cookieHeader(const std::map<std::string, std::string>& jar) {
    std::string out;
    for (const char* name : {"uid", "email", "key", "ip", "expire_in"}) {
        const auto found = jar.find(name);
        // Cleared cookies and the empty email of a device account are left out of the header.
        if (found == jar.end() || found->second.empty()) continue;
        out += (out.empty() ? "" : "; ") + std::string(name) + "=" + found->second;
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so each one has its own process. Control
// settings, new accounts and changed passwords do not carry over from one test to the next.
class AccountBackendTest : public ::testing::Test {
  protected:
    // base is read from standin, so standin must be constructed first. Members are initialised in
    // the order they are declared, not in the order of this list.
    AccountBackendTest() : standin(withKey()), base(standin.backend()) {}

    HttpResult post(const std::string& path, const Json& body, const Headers& headers = {}) {
        return httpPostJson(base + path, body, headers);
    }
    HttpResult postForm(const std::string& path, const std::string& form, Headers headers = {}) {
        // headers is taken by value, so this addition does not reach the caller's list, and one
        // cookie header can serve many calls.
        headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        return httpExchange("POST", base + path, form, headers);
    }
    HttpResult get(const std::string& path, const Headers& headers = {}) {
        return httpGet(base + path, headers);
    }

    // Signs in and returns the Cookie header of the session.
    std::string signIn(const std::string& email, const std::string& password) {
        const HttpResult result =
            post("/v1/login", {{"username", email}, {"password", password}, {"device_id", "t"}});
        // A refused sign-in records a failure but goes on. A refusal sets no cookies, so the
        // returned header is then empty and later requests run without a session.
        EXPECT_EQ(decrypted(result).at("code"), 200);
        return cookieHeader(setCookies(result));
    }

    // Must stay declared above base, whose initialiser calls standin.backend().
    StandinProcess standin;
    std::string base;
};

// Bodies nested thousands deep or larger than any request needs get an
// answer or a closed connection, and the program serves on (its clean exit
// is checked when the fixture stops it).
TEST_F(AccountBackendTest, HostileBodiesLeaveTheProgramServing) {
    std::string objects;
    std::string arrays;
    for (int i = 0; i < 40000; ++i) {
        // Each round opens one more level, {"a":{"a":... and [[[..., to a depth of 40000. The
        // lines after the loop close them all, so both bodies are well-formed JSON and only their
        // depth is unusual.
        objects += "{\"a\":";
        arrays += "[";
    }
    objects += "1" + std::string(40000, '}');
    arrays += std::string(40000, ']');
    // 2u << 20 is 2097152, so this is a flat body with a single text of 2 MiB: size without depth.
    const std::string huge = "{\"username\":\"" + std::string(2u << 20, 'x') + "\"}";
    const std::string* bodies[] = {&objects, &arrays, &huge};
    for (const char* route : {"/v1/login", "/auth/no_register"}) {
        for (const std::string* body : bodies) {
            // Eight characters are enough to tell the bodies apart in a failure message without
            // printing them whole.
            SCOPED_TRACE(std::string(route) + " " + body->substr(0, 8));
            const HttpResult result =
                httpExchange("POST", base + route, *body, {{"Content-Type", "application/json"}});
            // Compares addresses, not contents: the loop walks pointers to the three strings. Only
            // the oversized body has to fail as an exchange. For the nested ones either outcome is
            // accepted, as long as the process runs on.
            if (body == &huge) {
                EXPECT_FALSE(result.ok);
            }
            EXPECT_EQ(standin.process.state(), QProcess::Running);
        }
    }
    // A running process might still be stuck, so an ordinary sign-in has to succeed after all the
    // bodies.
    signIn("valid@brisel.test", "Valid-2026!");
}

TEST(StandinCipher, Rc4MatchesThePublishedTestVectors) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipherHex;
    };
    for (const Vector& v :
         {Vector{"Key", "Plaintext", "bbf316e8d940af0ad3"}, Vector{"Wiki", "pedia", "1021bf0420"},
          Vector{"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"}}) {
        const std::string out = net_standin::rc4(v.key, v.plain);
        std::string hex;
        // The unsigned type matters: with a signed char a byte such as 0xbb would be negative, and
        // c >> 4 would index before the table. As unsigned it gives 11 and 11, written "bb".
        for (const unsigned char c : out) {
            static const char* digits = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        EXPECT_EQ(hex, v.cipherHex) << v.key;
        // RC4 XORs the text with a key stream, so running it again with the same key gives back
        // the plain text.
        EXPECT_EQ(net_standin::rc4(v.key, out), v.plain);
    }
    // Two bytes are 16 bits, spread over three characters and one '='. 0x61 0x62 splits into
    // 011000, 010110 and 0010 with two zero bits added: 24, 22 and 8, which are Y, W and I.
    EXPECT_EQ(net_standin::base64Encode("ab"), "YWI=");
    EXPECT_EQ(net_standin::base64Decode("YWI="), std::optional<std::string>("ab"));
    // The decoder has to be strict. In order: missing padding, a character after the padding,
    // left-over bits that are not zero (J is 001001, and its last two bits belong to no byte), a
    // character outside the alphabet, and padding in the middle.
    for (const char* bad : {"YWI", "YW=I", "YWJ=", "Y!I=", "YWI=YWI="}) {
        EXPECT_FALSE(net_standin::base64Decode(bad)) << bad;
    }
}

TEST_F(AccountBackendTest, RepliesAreEncryptedOnExactlyTheirRoutesAndCookiesSetOnExactlyTheirs) {
    // One session serves the whole table, so no row may end it. That is why the /user/password row
    // gives a wrong old password: a successful change would clear the cookies and leave the later
    // rows signed out.
    const std::string session = signIn("valid@brisel.test", "Valid-2026!");
    const Headers cookie{{"Cookie", session}};
    // The type of body decides how the row is sent. The flags describe the reply to exactly this
    // request: /password/reset sets cookies when it succeeds, but its row sends a wrong e-mail
    // code and so expects none.
    struct Route {
        std::string method;
        std::string path;
        Json body;  // null: no body; a text: a form
        bool encrypted;
        bool setsCookies;
    };
    // Every route of the backend, in the order of the catalogue.
    const std::vector<Route> routes = {
        {"POST",
         "/v1/login",
         {{"username", "valid@brisel.test"}, {"password", "Valid-2026!"}, {"device_id", "d"}},
         true,
         true},
        {"POST",
         "/auth/no_register",
         {{"device_id", "standin-device-0001"}, {"channel", "windows"}},
         true,
         true},
        {"POST",
         "/auth/register",
         {{"device_id", "d"},
          {"name", ""},
          {"email", "x@brisel.test"},
          {"passwd", "short"},
          {"repasswd", "short"},
          {"code", "0"}},
         false,
         false},
        {"POST", "/auth/send", {{"email", "fresh@brisel.test"}}, false, false},
        {"POST", "/auth/sendEmailCode", {{"email", "valid@brisel.test"}}, true, false},
        {"POST",
         "/password/reset",
         {{"email", "valid@brisel.test"}, {"emailcode", "000000"}, {"passwd", "x"}, {"repasswd", "x"}},
         true,
         false},
        {"POST",
         "/user/password",
         {{"oldpwd", "wrong"}, {"pwd", "Another-2026!"}, {"repwd", "Another-2026!"}},
         false,
         false},
        {"POST",
         "/auth/edit_info",
         {{"init_email", "nobody@brisel.test"},
          {"email", "n@brisel.test"},
          {"passwd", "p"},
          {"repasswd", "p"},
          {"device_id", "d"}},
         false,
         false},
        {"GET", "/v1/userinfo", nullptr, true, false},
        {"GET", "/v1/config", nullptr, false, false},
        {"GET", "/api/v2/public", nullptr, false, false},
        {"GET", "/user/shop?format=json", nullptr, false, false},
        {"POST", "/user/coupon_check", "coupon=TOTAL90&shop=11", false, false},
        {"POST", "/user/payment/purchase?type=alipay", "shopid=11&amount=15.00", false, false},
        {"POST", "/payment/status?type=alipay&pid=1", "", false, false},
        {"GET", "/user/invite?format=json", nullptr, false, false},
        {"GET", "/v1/promotion", nullptr, false, false},
        {"GET", "/v1/link", nullptr, true, false},
        {"GET", "/v1/online", nullptr, true, false},
        {"GET", "/v1/broadcast", nullptr, true, false},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.path);
        Headers headers = cookie;
        std::string body;
        // A text is sent as it stands, while an object is serialised with dump(). A null body adds
        // no Content-Type and leaves the request empty.
        if (route.body.is_string()) {
            headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
            body = route.body.get<std::string>();
        } else if (!route.body.is_null()) {
            headers.emplace_back("Content-Type", "application/json");
            body = route.body.dump();
        }
        const HttpResult result = httpExchange(route.method, base + route.path, body, headers);
        // Without a reply the checks below mean nothing, so this one ends the test at the first
        // route that fails to answer.
        ASSERT_TRUE(result.ok) << result.error;
        // Holds for the refused requests in the table too: with a valid session, a refusal is told
        // in the body and not by the HTTP status.
        EXPECT_EQ(result.status, 200u);
        if (route.encrypted) {
            EXPECT_EQ(result.header("content-type"), "text/plain; charset=utf-8");
            EXPECT_TRUE(decrypted(result).is_object());
            // Another key gives no JSON.
            const auto other = decryptReply(net_standin::kDevelopmentReplyKey, result.body);
            // Decrypting with the wrong key may give no text or some bytes that are no JSON, and
            // both are accepted.
            EXPECT_FALSE(other && Json::accept(*other));
        } else {
            EXPECT_EQ(result.header("content-type"), "application/json");
            EXPECT_TRUE(Json::parse(result.body).is_object()) << result.body;
        }
        // Compared as equal booleans, so a cookie on a route that should set none fails just like
        // a missing one.
        EXPECT_EQ(!result.headersNamed("set-cookie").empty(), route.setsCookies);
    }
}

TEST_F(AccountBackendTest, SignInSetsTheFiveCookiesWithExpiryDatesThatDoNotSplitThem) {
    const HttpResult result = post(
        "/v1/login", {{"username", "valid@brisel.test"}, {"password", "Valid-2026!"}, {"device_id", "d"}});
    const Json body = decrypted(result);
    EXPECT_EQ(body.at("code"), 200);
    EXPECT_EQ(body.at("data").at("user_id"), 1002);
    EXPECT_EQ(body.at("data").at("is_qlogin"), false);
    const auto headers = result.headersNamed("set-cookie");
    // Five cookies in four headers, because one header carries two. An assertion, since headers[1]
    // is read below.
    ASSERT_EQ(headers.size(), 4u);
    for (const auto& header : headers) {
        EXPECT_NE(header.find("; Expires="), std::string::npos) << header;
        EXPECT_NE(header.find(" GMT"), std::string::npos) << header;
    }
    // One header carries two cookies, joined by a comma after a date.
    EXPECT_NE(headers[1].find("; Path=/, key="), std::string::npos) << headers[1];
    const auto jar = setCookies(result);
    EXPECT_EQ(jar.size(), 5u);
    EXPECT_EQ(jar.at("uid"), "1002");
    EXPECT_EQ(jar.at("email"), "valid@brisel.test");
    EXPECT_EQ(jar.at("ip"), "127.0.0.1");
    EXPECT_EQ(jar.at("key").size(), 32u);
    const long long expireIn = std::stoll(jar.at("expire_in"));
    // expire_in is a time in seconds since the epoch, about seven days ahead. The bounds of six
    // and eight days leave room for the time the request takes.
    EXPECT_GT(expireIn, std::time(nullptr) + 6 * 86400);
    EXPECT_LT(expireIn, std::time(nullptr) + 8 * 86400);

    const HttpResult refused =
        post("/v1/login", {{"username", "valid@brisel.test"}, {"password", "wrong"}, {"device_id", "d"}});
    const Json failure = decrypted(refused);
    EXPECT_EQ(failure.at("code"), 500);
    // On a refusal msg is null and the message stands in info, so a client that reads msg alone
    // has nothing to show.
    EXPECT_TRUE(failure.at("msg").is_null());
    EXPECT_EQ(failure.at("info"), "邮箱或密码错误");
    EXPECT_TRUE(refused.headersNamed("set-cookie").empty());
}

TEST_F(AccountBackendTest, SessionsAreCheckedAndMissingOrExpiredOnesAnsweredInTheirRouteForm) {
    // Without cookies: each route in its own way.
    const Json userInfo = decrypted(get("/v1/userinfo"));
    // The HTTP exchange itself succeeds here, and the 401 is inside the encrypted body. The shop
    // gives it as the HTTP status, and the invitation page redirects to the sign-in page.
    EXPECT_EQ(userInfo.at("code"), 401);
    EXPECT_EQ(get("/user/shop?format=json").status, 401u);
    const HttpResult invite = get("/user/invite?format=json");
    EXPECT_EQ(invite.status, 302u);
    EXPECT_NE(invite.header("location").find("/auth/login"), std::string::npos);
    EXPECT_EQ(get("/auth/login").status, 200u);
    EXPECT_EQ(get("/api/v2/public").status, 200u);  // no session needed

    const std::string session = signIn("valid@brisel.test", "Valid-2026!");
    const Headers cookie{{"Cookie", session}};
    EXPECT_EQ(decrypted(get("/v1/userinfo", cookie)).at("data").at("user_id"), 1002);
    EXPECT_EQ(get("/user/shop?format=json", cookie).status, 200u);
    // A key of another session, or the uid of another account, is no session.
    EXPECT_EQ(
        get("/user/shop?format=json",
            {{"Cookie", "uid=1001; key=" + setCookies(post("/v1/login", {{"username", "valid@brisel.test"},
                                                                         {"password", "Valid-2026!"},
                                                                         {"device_id", "d"}}))
                                               .at("key")}})
            .status,
        401u);

    // From here on the cookie held above is dead. The loop below sends that same cookie each time,
    // and only the form of the answer changes.
    control(standin, {{"expireSessions", true}});
    EXPECT_EQ(decrypted(get("/v1/userinfo", cookie)).at("code"), 401);

    // One way to report a dead session, on one route. bodyCode is looked at only when it is not
    // zero, as a bare status or a redirect has no code to compare.
    struct Form {
        const char* form;
        const char* path;
        unsigned status;
        int bodyCode;  // 0: none
    };
    for (const Form& f :
         {Form{"body-403", "/user/shop?format=json", 200, 403},
          Form{"body-401", "/user/invite?format=json", 200, 401}, Form{"status-403", "/v1/userinfo", 403, 0},
          Form{"status-401", "/payment/status?type=alipay&pid=1", 401, 0},
          Form{"redirect", "/v1/userinfo", 302, 0}, Form{"body-403", "/v1/userinfo", 200, 403}}) {
        SCOPED_TRACE(std::string(f.form) + " " + f.path);
        // The setting lasts until the next one replaces it, so it has to be sent before each
        // request.
        control(standin, {{"sessionForm", f.form}});
        // rfind with position 0 can only match at the start, so this is a prefix test. Payment
        // status is asked with POST, the other paths with GET.
        const bool isPost = std::string(f.path).rfind("/payment", 0) == 0;
        const HttpResult result = isPost ? postForm(f.path, "", cookie) : get(f.path, cookie);
        EXPECT_EQ(result.status, f.status);
        if (f.bodyCode) {
            // /v1/userinfo encrypts its body even when it reports an expired session. The other
            // routes answer in plain JSON.
            const Json body = std::string(f.path) == "/v1/userinfo" ? decrypted(result) : result.json();
            EXPECT_EQ(body.at("code"), f.bodyCode);
        }
        if (f.status == 302) {
            EXPECT_NE(result.header("location").find("/auth/login"), std::string::npos);
        }
    }
}

TEST_F(AccountBackendTest, TheClockOfThePlansExpiresSessionsAndPlans) {
    const std::string session = signIn("valid@brisel.test", "Valid-2026!");
    const Json before = decrypted(get("/v1/userinfo", {{"Cookie", session}})).at("data");
    // Eight days is just past the seven or so that a session lasts, so the cookie from above no
    // longer counts.
    control(standin, {{"clock", {{"advanceSeconds", 8 * 86400}}}});
    EXPECT_EQ(decrypted(get("/v1/userinfo", {{"Cookie", session}})).at("code"), 401);
    // Advances add up: 8 + 23 = 31 days, one more than the plan had left. The old session is gone
    // by now, so the request below signs in again.
    control(standin, {{"clock", {{"advanceSeconds", 23 * 86400}}}});
    const Json after =
        decrypted(get("/v1/userinfo", {{"Cookie", signIn("valid@brisel.test", "Valid-2026!")}})).at("data");
    // 30 days of plan, 31 days later: the expiry now lies a day in the past.
    auto parse = [](const std::string& text) {
        std::tm tm{};
        strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
        // Lets mktime work out whether daylight saving applies. The zero from tm{} would mean
        // standard time and could put the result an hour off in summer.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    };
    const std::time_t now = std::time(nullptr);
    EXPECT_GT(parse(before.at("class_expire")), now + 29 * 86400);
    EXPECT_LT(parse(after.at("class_expire")), now - 86400 + 60);
    EXPECT_GT(parse(after.at("class_expire")), now - 86400 - 60);
}

TEST_F(AccountBackendTest, UndecryptableBodiesOnTheEncryptedRoutes) {
    const Json login{{"username", "valid@brisel.test"}, {"password", "Valid-2026!"}, {"device_id", "d"}};
    // Each setting replaces the one before and stays for the replies that follow, so the order of
    // the blocks matters only within each pair of control and login.
    control(standin, {{"cipher", "not-base64"}});
    EXPECT_FALSE(decryptReply(kKey, post("/v1/login", login).body));
    control(standin, {{"cipher", "bad-utf8"}});
    const auto badUtf8 = decryptReply(kKey, post("/v1/login", login).body);
    ASSERT_TRUE(badUtf8);
    // The bytes ff and fe occur in no valid UTF-8. Base64 and cipher are in order here, and only
    // the decrypted text is broken.
    EXPECT_NE(badUtf8->find("\xff\xfe"), std::string::npos);
    control(standin, {{"cipher", "not-json"}});
    const auto notJson = decryptReply(kKey, post("/v1/login", login).body);
    ASSERT_TRUE(notJson);
    EXPECT_FALSE(Json::accept(*notJson));
    control(standin, {{"cipher", "wrong-key"}});
    const auto wrongKey = decryptReply(kKey, post("/v1/login", login).body);
    // RC4 has no check of its own, so a wrong key is not noticed while decrypting. It shows only
    // because the result is no JSON.
    EXPECT_FALSE(wrongKey && Json::accept(*wrongKey));
    control(standin, {{"cipher", "plain-json"}});
    const HttpResult plain = post("/v1/login", login);
    // The content type changes along with the body, so a client can tell this reply from an
    // encrypted one. The "plain-json" setting is still on for the check below.
    EXPECT_EQ(plain.header("content-type"), "application/json");
    EXPECT_EQ(plain.json().at("code"), 200);
    // Routes that are not encrypted stay as they are.
    EXPECT_TRUE(Json::accept(get("/v1/config").body));
}

TEST_F(AccountBackendTest, DeviceLoginFindsOrMakesTheDeviceAccount) {
    const HttpResult known =
        post("/auth/no_register", {{"device_id", "standin-device-0001"}, {"channel", "windows"}});
    const Json data = decrypted(known).at("data");
    EXPECT_EQ(data.at("user_id"), 1001);
    EXPECT_EQ(data.at("is_qlogin"), true);
    EXPECT_EQ(setCookies(known).at("uid"), "1001");
    // The device account has no e-mail, yet the cookie is set, with an empty value. setCookies
    // keeps it as "", while cookieHeader would leave it out.
    EXPECT_EQ(setCookies(known).at("email"), "");

    const Json fresh =
        decrypted(post("/auth/no_register", {{"device_id", "a-new-device"}, {"channel", "windows"}}));
    const long long id = fresh.at("data").at("user_id");
    // New device accounts are numbered from 2001. The same device_id has to give the same id in
    // the next request, which shows the account is found again and not made twice.
    EXPECT_GE(id, 2001);
    EXPECT_EQ(decrypted(post("/auth/no_register", {{"device_id", "a-new-device"}})).at("data").at("user_id"),
              id);

    // Some device ids call up odd successes: this one a user_id of 0, the next one a list in place
    // of the data object.
    EXPECT_EQ(
        decrypted(post("/auth/no_register", {{"device_id", "standin-device-zero"}})).at("data").at("user_id"),
        0);
    EXPECT_TRUE(
        decrypted(post("/auth/no_register", {{"device_id", "standin-device-list"}})).at("data").is_array());
    const HttpResult refused = post("/auth/no_register", {{"device_id", "standin-device-refused"}});
    EXPECT_EQ(decrypted(refused).at("code"), 500);
    EXPECT_TRUE(refused.headersNamed("set-cookie").empty());
}

TEST_F(AccountBackendTest, RegistrationPasswordResetChangeAndEmailBinding) {
    // Registration needs the e-mail code the backend sent.
    EXPECT_EQ(post("/auth/send", {{"email", "valid@brisel.test"}}).json().at("ret"), 0);
    // Sends the code that the registration below needs. An address that already has an account was
    // refused just above with ret 0.
    EXPECT_EQ(post("/auth/send", {{"email", "new@brisel.test"}}).json().at("ret"), 1);
    // Starts without "emailcode". "code" is the invitation code, a different thing, and the steps
    // below fill in one at a time to reach each refusal in turn.
    Json registration{{"device_id", "d"},           {"name", ""},
                      {"email", "new@brisel.test"}, {"passwd", "New-2026!"},
                      {"repasswd", "New-2026!"},    {"code", "0"}};
    EXPECT_EQ(post("/auth/register", registration).json().at("msg"), "邮箱验证码不正确");
    registration["emailcode"] = "246810";
    // With the e-mail code now right, the invitation code is the next thing to be refused.
    registration["code"] = "NOPE";
    EXPECT_EQ(post("/auth/register", registration).json().at("msg"), "邀请码无效");
    registration["code"] = "LX2026";
    EXPECT_EQ(post("/auth/register", registration).json().at("ret"), 1);
    // The same request fails the second time, because the account now exists.
    EXPECT_EQ(post("/auth/register", registration).json().at("ret"), 0);
    signIn("new@brisel.test", "New-2026!");

    // A reset with the code, reported with a text code and its message in "info".
    EXPECT_EQ(decrypted(post("/auth/sendEmailCode", {{"email", "nobody@brisel.test"}})).at("ret"), 0);
    // The reverse of /auth/send: a code for a reset goes only to an address that has an account.
    EXPECT_EQ(decrypted(post("/auth/sendEmailCode", {{"email", "expired@brisel.test"}})).at("ret"), 1);
    const HttpResult reset = post("/password/reset", {{"email", "expired@brisel.test"},
                                                      {"emailcode", "246810"},
                                                      {"passwd", "Renewed-2026!"},
                                                      {"repasswd", "Renewed-2026!"}});
    const Json resetBody = decrypted(reset);
    // A text here, where the sign-in gives the number 200. The JSON comparison keeps the two
    // apart, so 200 would not match.
    EXPECT_EQ(resetBody.at("code"), "200");
    EXPECT_TRUE(resetBody.at("msg").is_null());
    EXPECT_EQ(resetBody.at("info"), "密码重置成功");
    EXPECT_EQ(resetBody.at("data").at("user_id"), 1003);
    // A successful reset also signs the user in, with the same five cookies as a login.
    EXPECT_EQ(setCookies(reset).size(), 5u);
    const std::string session = signIn("expired@brisel.test", "Renewed-2026!");

    // A change of password ends the session and clears every cookie.
    const HttpResult changed = post(
        "/user/password", {{"oldpwd", "Renewed-2026!"}, {"pwd", "Changed-2026!"}, {"repwd", "Changed-2026!"}},
        {{"Cookie", session}});
    EXPECT_EQ(changed.json().at("ret"), 1);
    const auto cleared = setCookies(changed);
    EXPECT_EQ(cleared.size(), 5u);
    // Clearing a cookie means setting it again with an empty value, and Max-Age=0 makes the
    // browser drop it at once.
    for (const auto& [name, value] : cleared) EXPECT_EQ(value, "") << name;
    for (const auto& header : changed.headersNamed("set-cookie"))
        EXPECT_NE(header.find("Max-Age=0"), std::string::npos);
    // Sends the old cookie again although the reply cleared it, which shows that the session ended
    // on the server and not only in the client.
    EXPECT_EQ(get("/user/shop?format=json", {{"Cookie", session}}).status, 401u);
    signIn("expired@brisel.test", "Changed-2026!");

    // The device account takes an e-mail and a password.
    const Json bind{{"init_email", ""},
                    {"email", "bound@brisel.test"},
                    {"passwd", "Bound-2026!"},
                    {"repasswd", "Bound-2026!"},
                    {"device_id", "standin-device-0001"}};
    const HttpResult bound = post("/auth/edit_info", bind);
    EXPECT_EQ(bound.json().at("ret"), 1);
    EXPECT_FALSE(bound.headersNamed("set-cookie").empty());
    const HttpResult login = post(
        "/v1/login", {{"username", "bound@brisel.test"}, {"password", "Bound-2026!"}, {"device_id", "d"}});
    // The id is still 1001: binding gives the device account an e-mail and a password and makes no
    // new account. is_qlogin is now false, since this was a sign-in with a password.
    EXPECT_EQ(decrypted(login).at("data").at("user_id"), 1001);
    EXPECT_EQ(decrypted(login).at("data").at("is_qlogin"), false);

    // A reset brings the fixtures back and ends every session.
    const std::string last = signIn("bound@brisel.test", "Bound-2026!");
    control(standin, {{"reset", true}});
    EXPECT_EQ(get("/user/shop?format=json", {{"Cookie", last}}).status, 401u);
    // The fixture password works again although it was replaced twice above. The checks below show
    // that the registered account is gone and that the device account is back to its state before
    // the binding.
    signIn("expired@brisel.test", "Expired-2026!");
    EXPECT_EQ(
        decrypted(post("/v1/login",
                       {{"username", "new@brisel.test"}, {"password", "New-2026!"}, {"device_id", "d"}}))
            .at("code"),
        500);
    EXPECT_EQ(decrypted(post("/auth/no_register", {{"device_id", "standin-device-0001"}}))
                  .at("data")
                  .at("is_qlogin"),
              true);
}

TEST_F(AccountBackendTest, StorefrontPlansCouponsOrdersAndPayment) {
    const Headers cookie{{"Cookie", signIn("valid@brisel.test", "Valid-2026!")}};
    const Json shop = get("/user/shop?format=json", cookie).json();
    EXPECT_EQ(shop.at("ret"), 1);
    std::set<std::string> classes;
    for (const Json& plan : shop.at("list")) {
        EXPECT_TRUE(plan.at("price").is_string());
        EXPECT_TRUE(plan.at("content").is_string());
        // content is a text that may itself hold JSON. Plans whose text is something else are
        // passed over, and the set folds plans of the same class into one.
        if (Json::accept(plan.at("content").get<std::string>())) {
            classes.insert(Json::parse(plan.at("content").get<std::string>()).at("class").get<std::string>());
        }
    }
    EXPECT_EQ(classes, (std::set<std::string>{"1", "2", "3"}));

    // One coupon on one plan and the reply expected. ret and amount are Json and not plain
    // numbers, because the replies mix types: "1" beside 1, and 13.5 beside "10.00" or "¥12.00".
    struct Coupon {
        const char* code;
        int shop;
        Json ret;
        const char* key;  // the amount key, or none
        Json amount;
    };
    for (const Coupon& c :
         {Coupon{"TOTAL90", 11, 1, "total", 13.5}, Coupon{"AMOUNT5", 11, 1, "amount", "10.00"},
          Coupon{"PAY80", 11, 1, "pay_amount", "¥12.00"}, Coupon{"FINAL3", 11, 1, "final_amount", "12.00 元"},
          Coupon{"FALLTHROUGH", 11, 1, "total", "免单"}, Coupon{"OVERPRICE", 11, 1, "total", 9999.0},
          Coupon{"NOAMOUNT", 11, 1, nullptr, nullptr}, Coupon{"RETTEXT", 11, "1", "total", 10.5},
          Coupon{"VIPHALF", 21, 1, "total", 12.5}, Coupon{"VIPHALF", 11, 0, nullptr, nullptr},
          Coupon{"EXPIRED2025", 11, 0, nullptr, nullptr}, Coupon{"NOSUCH", 11, 0, nullptr, nullptr}}) {
        SCOPED_TRACE(c.code);
        const Json reply =
            postForm("/user/coupon_check",
                     std::string("coupon=") + c.code + "&shop=" + std::to_string(c.shop), cookie)
                .json();
        // The types have to match as well, so the RETTEXT row passes only with the text "1".
        // VIPHALF shows that the plan counts: it is accepted for plan 21 and refused for plan 11.
        EXPECT_EQ(reply.at("ret"), c.ret);
        EXPECT_TRUE(reply.at("msg").is_string());
        if (c.key) {
            EXPECT_EQ(reply.at(c.key), c.amount);
        }
        // With no amount key expected, none of the four may appear. That covers the refusals and
        // also NOAMOUNT, which is accepted but names no price.
        for (const char* key : {"total", "amount", "pay_amount", "final_amount"}) {
            if (!c.key) {
                EXPECT_FALSE(reply.contains(key)) << key;
            }
        }
    }
    // The total of this coupon is a word and not a figure, and the same reply carries a usable
    // 13.0 under "amount".
    EXPECT_EQ(postForm("/user/coupon_check", "coupon=FALLTHROUGH&shop=11", cookie).json().at("amount"), 13.0);

    // An order at the coupon's price, its page and its status.
    EXPECT_EQ(postForm("/user/payment/purchase?type=alipay", "shopid=11&amount=15.00&coupon=FINAL3", cookie)
                  .json()
                  .at("code"),
              1);
    // The paypal type is refused with code 1, while alipay and wechat get their orders.
    EXPECT_EQ(
        postForm("/user/payment/purchase?type=paypal", "shopid=11&amount=15.00", cookie).json().at("code"),
        1);
    // FINAL3 brings plan 11 to 12.00, and the order goes through at that amount. The same order at
    // 15.00 was refused above, so the amount sent must be the price after the coupon.
    const Json order =
        postForm("/user/payment/purchase?type=alipay", "shopid=11&amount=12.00&coupon=FINAL3", cookie).json();
    EXPECT_EQ(order.at("code"), 0);
    const std::string pid = std::to_string(order.at("pid").get<long long>());
    const std::string url = order.at("url");
    EXPECT_EQ(url, base + "/pay/" + pid + "?type=alipay");
    // Accepted like the order before, but with the code as the text "0". This order is not
    // confirmed, so plan 21 does not take effect and the account ends up with plan 11.
    EXPECT_EQ(
        postForm("/user/payment/purchase?type=wechat", "shopid=21&amount=25.00", cookie).json().at("code"),
        "0");

    const std::string status = "/payment/status?type=alipay&pid=" + pid;
    EXPECT_EQ(postForm(status, "", cookie).json().at("message"), "订单尚未支付");
    const HttpResult page = httpGet(url);
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("12.00"), std::string::npos);
    // Stands in for the payment itself: the status of the same pid is unpaid before this request
    // and paid after it. Neither the page nor the confirmation is sent a cookie.
    EXPECT_EQ(httpExchange("POST", base + "/pay/" + pid + "/confirm").status, 200u);
    EXPECT_EQ(postForm(status, "", cookie).json().at("message"), "支付成功");
    EXPECT_EQ(postForm("/payment/status?type=alipay&pid=999", "", cookie).json().at("message"), "订单不存在");
    // The plan bought is the account's now: plan 11 is level 1 with 100 GB.
    const Json info = decrypted(get("/v1/userinfo", cookie)).at("data");
    EXPECT_EQ(info.at("class"), 1);
    // 107374182400 bytes, which is more than 32 bits hold, hence the LL.
    EXPECT_EQ(info.at("traffic").at("total"), 100LL * 1073741824LL);
}

TEST_F(AccountBackendTest, InvitationRepliesInEachLooseForm) {
    const Headers cookie{{"Cookie", signIn("valid@brisel.test", "Valid-2026!")}};
    // Asks afresh on each call, so every check sees the form that was set last.
    auto invite = [&] { return get("/user/invite?format=json", cookie); };
    const Json canonical = invite().json();
    EXPECT_EQ(canonical.at("code").at("code"), "LX2026");
    EXPECT_EQ(canonical.at("message"), base + "/auth/register?code=LX2026");
    struct Form {
        const char* name;
        // Tests just the part of the reply that the form changes. A missing key makes at() throw,
        // which also fails the test.
        std::function<bool(const Json&)> holds;
    };
    for (const Form& f :
         {Form{"code-text", [](const Json& j) { return j.at("code") == "LX2026"; }},
          Form{"code-number", [](const Json& j) { return j.at("code").is_number(); }},
          Form{"code-list", [](const Json& j) { return j.at("code").is_array(); }},
          Form{"paybacks-list",
               [](const Json& j) { return j.at("paybacks").is_array() && j.at("paybacks_sum").is_string(); }},
          Form{"paybacks-data-not-list",
               [](const Json& j) { return j.at("paybacks").at("data").is_string(); }},
          Form{"sum-text", [](const Json& j) { return j.at("paybacks_sum") == "12.5"; }},
          Form{"sum-bool", [](const Json& j) { return j.at("paybacks_sum").is_boolean(); }},
          Form{"message-number", [](const Json& j) { return j.at("message").is_number(); }},
          Form{"no-paybacks", [](const Json& j) { return !j.contains("paybacks"); }},
          Form{"json-list", [](const Json& j) { return j.is_array(); }}}) {
        control(standin, {{"inviteForm", f.name}});
        // The message is built only when the check fails, so the second request is not made
        // otherwise.
        EXPECT_TRUE(f.holds(invite().json())) << f.name << ": " << invite().body;
    }
    control(standin, {{"inviteForm", "html"}});
    // Read as raw text, since this form is a page and no JSON. Leading blanks and line breaks are
    // skipped before looking for "<!".
    const std::string html = invite().body;
    EXPECT_EQ(html.substr(html.find_first_not_of(" \n"), 2), "<!");
    // Posted directly and not through control(), because the status of the refusal is what is
    // checked.
    EXPECT_EQ(httpPostJson(standin.control(), {{"inviteForm", "no-such-form"}}).status, 400u);
}

TEST_F(AccountBackendTest, PublicConfigurationAndPromotions) {
    const Json config = get("/v1/config").json();
    EXPECT_EQ(config.at("banner").size(), 2u);
    for (const Json& banner : config.at("banner")) {
        // The pictures come from this machine, so the test needs no network. The next line fetches
        // each one to see that the address really works.
        EXPECT_EQ(banner.at("image").get<std::string>().rfind("http://127.0.0.1:", 0), 0u);
        EXPECT_EQ(httpGet(banner.at("image")).header("content-type"), "image/png");
    }
    for (const auto& [key, value] : config.at("levelDesc").items()) EXPECT_TRUE(value.is_string()) << key;
    const Json info = get("/api/v2/public").json();
    EXPECT_EQ(httpGet(info.at("release").at("download")).status, 200u);
    EXPECT_FALSE(info.at("announce").get<std::string>().empty());

    EXPECT_EQ(get("/v1/promotion").json().at("data").size(), 2u);
    control(standin, {{"promotion", "mixed"}});
    // The list mixes in a text where an object would be expected. Each setting replaces the one
    // before: first a stray entry, then no "data" at all, then "data" as an object.
    EXPECT_TRUE(get("/v1/promotion").json().at("data")[1].is_string());
    control(standin, {{"promotion", "no-data"}});
    EXPECT_FALSE(get("/v1/promotion").json().contains("data"));
    control(standin, {{"promotion", "not-list"}});
    EXPECT_TRUE(get("/v1/promotion").json().at("data").is_object());
}

}  // namespace
