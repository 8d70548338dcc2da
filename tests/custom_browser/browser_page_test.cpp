// A real web engine page in the browser environment: the session cookies
// given to it reach the backend's pages and no page of another origin.

#include "app/custom/browser/browser_environment.h"
#include "app/custom/center/rules/browser_rules.h"
#include "app/custom/service/selective_cookie_jar.h"
#include "net_standin/http_server.h"
#include "tests/custom/custom_test_support.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using net_standin::HttpServer;
using net_standin::Reply;

Reply page(const char* title) {
    return Reply::text(
        200,
        std::string("<!DOCTYPE html><html><head><title>") + title + "</title></head><body>ok</body></html>",
        "text/html; charset=utf-8");
}

// The login cookies a page of `page` gets, set in the profile's store.
int giveSessionCookies(QWebEngineProfile& profile, const SelectiveCookieJar& jar, const QUrl& page,
                       const QUrl& backend) {
    // The count returned is the number of cookies handed to the store, not proof that they were
    // stored: setCookie works asynchronously. Only the header the server receives later shows that
    // they arrived.
    std::vector<std::pair<std::string, std::string>> cookies;
    for (const auto& [name, value] : jar.getLocalCookies()) cookies.emplace_back(name, value);
    const auto given = browser::loginCookiesFor(page, backend, cookies);
    for (const QNetworkCookie& cookie : given) profile.cookieStore()->setCookie(cookie, page);
    return static_cast<int>(given.size());
}

// Loads a page and waits up to 60 seconds. It returns true only if the engine reported the end of
// the load and called it a success, so a timeout and a failed load look the same to the caller.
bool load(QWebEngineView& view, const QUrl& url) {
    bool finished = false;
    bool ok = false;
    const auto connection = QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    view.load(url);
    const bool done = test::waitFor([&] { return finished; }, std::chrono::seconds(60));
    // The handler writes to local variables by reference. Left connected, the next load in the
    // same view would write to them after this function has returned.
    QObject::disconnect(connection);
    return done && ok;
}

TEST(BrowserPageTest, TheSessionCookiesReachTheBackendsPagesOnly) {
    HttpServer backend;
    HttpServer elsewhere;
    backend.route("GET", "/pay/1", [](const auto&) { return page("pay"); });
    elsewhere.route("GET", "/site", [](const auto&) { return page("site"); });
    const QString base = QString::fromStdString(backend.baseUrl());

    test::AccountStore store;
    SelectiveCookieJar jar(*store.preferences, store.protection);
    // The jar is filled the way a login reply would fill it, from Set-Cookie texts. Checking for
    // three cookies here gives meaning to the 3 expected from the hand-over below.
    jar.saveFromResponse(QUrl(base + QStringLiteral("/v1/login")),
                         {"uid=7; Path=/", "key=s3cr3t-key; Path=/", "email=a%40b.test; Path=/"}, base);
    ASSERT_EQ(jar.getLocalCookies().size(), 3u);

    test::TempDir dir;
    BrowserEnvironmentHooks hooks;
    hooks.candidates = [&] {
        return QStringList{QString::fromStdString((dir.path() / "webview2").string())};
    };
    hooks.runtimeVersion = [] { return Future<std::optional<QString>>::ready(QStringLiteral("6")); };
    // The named profile keeps its storage on disk under the chosen folder, while
    // NoPersistentCookies keeps cookies in memory only. The environment takes ownership of the
    // profile as a plain QObject, hence the cast back further down.
    hooks.createEnvironment = [](const QString& folder) {
        auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("brisel"));
        profile->setPersistentStoragePath(QDir(folder).filePath(QStringLiteral("storage")));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        return Future<BrowserEnvironmentPtr>::ready(
            std::make_shared<BrowserEnvironment>(folder, std::unique_ptr<QObject>(std::move(profile))));
    };
    BrowserEnvironmentService service(hooks);
    auto made = service.ensureInitialized();
    ASSERT_TRUE(test::waitFor([&] { return made.isCompleted(); }));
    const BrowserEnvironmentPtr environment = made.result();
    ASSERT_TRUE(environment && environment->profile()) << service.lastErrorText().toStdString();
    auto* profile = qobject_cast<QWebEngineProfile*>(environment->profile());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->persistentStoragePath(),
              QString::fromStdString((dir.path() / "webview2" / "storage").string()));

    // Only a backend the session may travel to gets cookies.
    EXPECT_EQ(giveSessionCookies(*profile, jar, QUrl(base), QUrl(QStringLiteral("http://example.test/"))), 0);
    // Same page host as in the call before, but now the backend matches it, so all three cookies
    // are given.
    EXPECT_EQ(giveSessionCookies(*profile, jar, QUrl(base + QStringLiteral("/pay/1")), QUrl(base)), 3);

    QWebEngineView view;
    // The view owns the page, and a page must be deleted before its profile. Declaring the view
    // after the environment ensures that, since locals are destroyed in reverse order.
    view.setPage(new QWebEnginePage(profile, &view));
    view.resize(400, 300);
    ASSERT_TRUE(load(view, QUrl(base + QStringLiteral("/pay/1"))));
    // The first request is the page itself, as nothing was loaded before. A missing header becomes
    // empty text, so the checks below fail with a readable message.
    const auto backendCookie = backend.requests().at(0).header("cookie").value_or("");
    EXPECT_NE(backendCookie.find("uid=7"), std::string::npos) << backendCookie;
    EXPECT_NE(backendCookie.find("key=s3cr3t-key"), std::string::npos) << backendCookie;

    // Another origin (another host name for the same machine): no cookie.
    const QString other = QString::fromStdString(elsewhere.baseUrl())
                              .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    ASSERT_TRUE(load(view, QUrl(other + QStringLiteral("/site"))));
    ASSERT_FALSE(elsewhere.requests().empty());
    // The header must be absent altogether, which covers all three cookies without naming them.
    EXPECT_FALSE(elsewhere.requests().at(0).header("cookie").has_value());
}

}  // namespace
}  // namespace brisel
