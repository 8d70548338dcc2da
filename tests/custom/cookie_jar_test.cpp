/*
 * Follows a session cookie from the Set-Cookie header to the Cookie header of a later request. The
 * set_cookie functions split a folded header and read its parts; the jar then keeps the names it
 * knows, if the reply came from a save route of its own origin, and hands them back on load
 * routes. Values are stored sealed in the preferences, so the storage tests look at the raw file
 * as well as at the jar. A restart is played by store.reopen(), which replaces the Preferences
 * object, followed by a new jar and its init().
 */
#include "app/custom/service/selective_cookie_jar.h"
#include "app/custom/service/set_cookie.h"
#include "tests/custom/custom_test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// The origin that the jar compares with; it names no port, so the default port of https applies.
const QString kBase = QStringLiteral("https://api.brisel.test");

// The path is appended directly to the host, so it must begin with a slash.
QUrl at(const char* path) { return QUrl(kBase + QLatin1String(path)); }

TEST(SetCookieTest, SplitsAtCookieCommasOnly) {
    // The comma after "Wed" belongs to the date and must not split. The other two commas each
    // stand before a new name and do split, with or without a space after them, which gives three
    // parts.
    const auto parts = set_cookie::splitCookies(
        "key=abc; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/, email=a%40b.c,uid=1");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "key=abc; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/");
    EXPECT_EQ(parts[1], "email=a%40b.c");
    EXPECT_EQ(parts[2], "uid=1");
}

TEST(SetCookieTest, FollowsTheCookieRules) {
    // An empty optional means that the cookie as a whole is refused, not just the attribute at
    // fault.
    struct Case {
        const char* part;
        std::optional<set_cookie::Cookie> cookie;
    };
    // Expiry is checked for form but not applied: Max-Age=0, a negative age or a date in 1970
    // still gives the cookie. A malformed age or date refuses it, as do 30 February and the year
    // 1600, which lies below the 1601 floor of the cookie date rules. Quotes around a whole value
    // are removed, while a quote or a space inside it is refused. A control character in an
    // attribute also refuses the cookie.
    const Case cases[] = {
        {"uid=42; Path=/; HttpOnly", set_cookie::Cookie{"uid", "42"}},
        {"uid=\"42\"", set_cookie::Cookie{"uid", "42"}},
        {"uid=; Max-Age=0", set_cookie::Cookie{"uid", ""}},
        {"uid=1; Max-Age=-5", set_cookie::Cookie{"uid", "1"}},
        {"uid=1; Max-Age=soon", std::nullopt},
        {"uid=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", set_cookie::Cookie{"uid", "1"}},
        {"uid=1; expires=Sun, 06 Nov 94 08:49:37 GMT", set_cookie::Cookie{"uid", "1"}},
        {"uid=1; Expires=tomorrow", std::nullopt},
        {"uid=1; Expires=Fri, 30 Feb 2026 00:00:00 GMT", std::nullopt},
        {"uid=1; Expires=Fri, 01 Jan 1600 00:00:00 GMT", std::nullopt},
        {"uid=a b", std::nullopt},
        {"uid=a\"b", std::nullopt},
        {"u(d=1", std::nullopt},
        {"=1", std::nullopt},
        {"uid", std::nullopt},
        {"uid=1; Path=/\x01", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_cookie::parseCookie(c.part), c.cookie) << c.part;
    }
    // The result is in seconds since 1970, UTC: 20747 days of 86400 seconds make 1792540800, and
    // 07:28:00 adds 26880.
    EXPECT_EQ(set_cookie::parseCookieDate("Wed, 21 Oct 2026 07:28:00 GMT"), 1792567680LL);
}

TEST(SelectiveCookieJarTest, TakesTheFiveCookiesFromSaveRoutesOfItsOrigin) {
    test::AccountStore store;
    SelectiveCookieJar jar(*store.preferences, store.protection);
    // Two header values arrive, the second with three cookies folded into one. Its date comma must
    // survive the splitting, and "other" is dropped because the jar does not know that name.
    jar.saveFromResponse(
        at("/v1/login"),
        {"uid=1001; Path=/",
         "key=k3y; Expires=Wed, 21 Oct 2026 07:28:00 GMT, email=ann%40mail.test; Path=/, other=x"},
        kBase);
    EXPECT_TRUE(jar.isLogin());
    EXPECT_EQ(jar.getLocalCookies(), (OrderedMap<std::string, std::string>{
                                         {"uid", "1001"}, {"email", "ann%40mail.test"}, {"key", "k3y"}}));
    // The order is fixed by the jar and not by arrival: "key" came before "email" in the header,
    // but is sent after it.
    EXPECT_EQ(jar.loadForRequest(at("/v1/userinfo"), kBase), "uid=1001; email=ann%40mail.test; key=k3y");
    // Routes that need no session, and other origins, get nothing.
    EXPECT_EQ(jar.loadForRequest(at("/v1/config"), kBase), "");
    EXPECT_EQ(jar.loadForRequest(QUrl("https://elsewhere.test/v1/userinfo"), kBase), "");
    // Scheme, host and port must all agree. Plain http and port 8443 are therefore other origins,
    // and an empty base matches no URL.
    EXPECT_EQ(jar.loadForRequest(QUrl("http://api.brisel.test/v1/userinfo"), kBase), "");
    EXPECT_EQ(jar.loadForRequest(QUrl("https://api.brisel.test:8443/v1/userinfo"), kBase), "");
    EXPECT_EQ(jar.loadForRequest(at("/v1/userinfo"), QString()), "");

    // Not a save route, another origin, or only foreign names: nothing changes.
    jar.saveFromResponse(at("/v1/userinfo"), {"uid=2"}, kBase);
    jar.saveFromResponse(QUrl("https://elsewhere.test/v1/login"), {"uid=3"}, kBase);
    // Taken just before the third save, so the comparison shows that a reply with only unknown
    // names does not even rewrite the file with other content. The first two saves are covered by
    // "uid" still being 1001.
    const QByteArray before = store.preferencesFile();
    jar.saveFromResponse(at("/v1/login"), {"session=zzz"}, kBase);
    EXPECT_EQ(store.preferencesFile(), before);
    EXPECT_EQ(jar.getLocalCookies().find("uid")->c_str(), std::string("1001"));

    // The server clears "uid": an empty value is held, but counts as absent.
    jar.saveFromResponse(at("/auth/edit_info"), {"uid=; Max-Age=0"}, kBase);
    // Email and key are still held, but they do not make a login without a uid.
    EXPECT_FALSE(jar.isLogin());
    // The empty cookie is left out of the header, rather than sent as "uid=".
    EXPECT_EQ(jar.loadForRequest(at("/user/shop"), kBase), "email=ann%40mail.test; key=k3y");
}

TEST(SelectiveCookieJarTest, StoresSealedAndReadsOlderPlainValues) {
    test::AccountStore store;
    {
        SelectiveCookieJar jar(*store.preferences, store.protection);
        jar.saveFromResponse(at("/v1/login"), {"uid=secret-uid-77", "key=secret-key-88"}, kBase);
    }
    const QByteArray file = store.preferencesFile();
    // The name of the entry stays readable in the file; only the value is sealed.
    EXPECT_TRUE(file.contains("cookie_uid"));
    EXPECT_FALSE(file.contains("secret-uid-77"));
    EXPECT_FALSE(file.contains("secret-key-88"));

    store.reopen();
    SelectiveCookieJar next(*store.preferences, store.protection);
    next.init();
    // The new jar has nothing but the file to go by, so both values must have been written and
    // unsealed again. The email was never set and leaves no gap in the header.
    EXPECT_EQ(next.loadForRequest(at("/v1/userinfo"), kBase), "uid=secret-uid-77; key=secret-key-88");

    // An earlier version's plain value is read, then sealed again.
    store.preferences->set("cookie_email", "plain-mail-99");
    store.reopen();
    SelectiveCookieJar upgraded(*store.preferences, store.protection);
    upgraded.init();
    EXPECT_EQ(*upgraded.getLocalCookies().find("email"), "plain-mail-99");
    // The plain text is gone from the file without another save, so reading an old value at start
    // is enough to replace it.
    EXPECT_FALSE(store.preferencesFile().contains("plain-mail-99"));

    // A value sealed under another key is absent.
    DataProtection foreign(store.dir.path() / "other.key");
    // Only the key differs from the jar above, so an empty result comes from the unsealing and not
    // from missing entries. A value that cannot be unsealed does not make init() throw.
    SelectiveCookieJar stranger(*store.preferences, foreign);
    stranger.init();
    EXPECT_TRUE(stranger.getLocalCookies().empty());

    // After deleteAll nothing is held or stored.
    upgraded.deleteAll();
    EXPECT_TRUE(upgraded.getLocalCookies().empty());
    EXPECT_FALSE(upgraded.isLogin());
    // Reading the file afresh shows that the deletion reached the disk and not just the jar's
    // memory.
    store.reopen();
    SelectiveCookieJar empty(*store.preferences, store.protection);
    empty.init();
    EXPECT_TRUE(empty.getLocalCookies().empty());
    EXPECT_FALSE(store.preferencesFile().contains("cookie_"));
}

TEST(SelectiveCookieJarTest, RouteTables) {
    // The two flags are save and load, and they are independent: a password change does both,
    // login only saves, user info only loads, and registering does neither. A route added to the
    // jar needs a row here.
    const std::tuple<const char*, bool, bool> routes[] = {{"/v1/login", true, false},
                                                          {"/auth/no_register", true, false},
                                                          {"/auth/edit_info", true, false},
                                                          {"/user/password", true, true},
                                                          {"/password/reset", true, false},
                                                          {"/v1/userinfo", false, true},
                                                          {"/user/shop", false, true},
                                                          {"/user/coupon_check", false, true},
                                                          {"/user/payment/purchase", false, true},
                                                          {"/payment/status", false, true},
                                                          {"/user/invite", false, true},
                                                          {"/api/v2/public", false, true},
                                                          {"/user/apicheckin", false, true},
                                                          {"/auth/register", false, false},
                                                          {"/auth/send", false, false},
                                                          {"/auth/sendEmailCode", false, false},
                                                          {"/v1/config", false, false},
                                                          {"/v1/promotion", false, false}};
    for (const auto& [path, save, load] : routes) {
        EXPECT_EQ(SelectiveCookieJar::shouldSave(kBase + QLatin1String(path)), save) << path;
        EXPECT_EQ(SelectiveCookieJar::shouldLoad(kBase + QLatin1String(path)), load) << path;
    }
}

}  // namespace
}  // namespace brisel
