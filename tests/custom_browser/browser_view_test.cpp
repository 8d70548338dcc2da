// The in-app browser page with the real web engine from its plugin, against
// a loopback test site: the engine is mapped only once a browser page
// opens; the backend's page has the login cookies on its very first
// request and a page of another host gets none; the close signal closes
// the page; an outside application's address from a payment page reaches
// the URL opener once, and from a directory page never; pop-ups open as
// further browser pages for the backend's script and a third party's click,
// not for a third party's script alone, and a pop-up's window.close()
// closes its page.

#include "app/common/service_slot.h"
#include "app/custom/browser/browser_environment.h"
#include "app/custom/center/browser_page_model.h"
#include "app/theme/view_setup.h"
#include "app/widgets/navigator.h"
#include "app/widgets/page_scopes.h"
#include "tests/custom/custom_test_support.h"
#include "tests/support/test_util.h"

#include <QDesktopServices>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;

bool webEngineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6WebEngine");
}

// Catches what would go to an outside application.
class Opener : public QObject {
    Q_OBJECT
  public:
    Opener() {
        for (const char* scheme : {"weixin", "alipays", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~Opener() override {
        for (const char* scheme : {"weixin", "alipays", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// The loopback site: every page answers with its path's script; the Cookie
// header of each request is kept by path.
class Site {
  public:
    Site() {
        server.route(
            QStringLiteral("/<arg>"), [this](const QString& name, const QHttpServerRequest& request) {
                {
                    QMutexLocker lock(&mutex);
                    QString cookie;
                    for (const auto& [key, value] : request.headers()) {
                        if (key.compare("cookie", Qt::CaseInsensitive) == 0)
                            cookie = QString::fromLatin1(value);
                    }
                    cookies[name] = cookie;
                    seen << name;
                }
                QByteArray script;
                QByteArray body = "ok";
                if (name == QLatin1String("close")) script = "location.href = 'zorvel://close';";
                if (name == QLatin1String("pay")) script = "location.href = 'weixin://wxpay/bizpayurl?pr=1';";
                // A window opened by the script alone.
                if (name == QLatin1String("opens")) script = "window.open('/child');";
                // The same, then one on a click anywhere on the page.
                if (name == QLatin1String("click")) {
                    script = "window.open('/scripted');";
                    body =
                        "<a id=a href='#' style='display:block;position:fixed;left:0;top:0;right:0;bottom:0'"
                        " onclick=\"window.open('/clicked'); return false;\">open</a>";
                }
                if (name == QLatin1String("child")) script = "window.close();";
                return QHttpServerResponse("text/html", "<!DOCTYPE html><html><head><title>" + name.toUtf8() +
                                                            "</title></head><body style='margin:0'>" + body +
                                                            "<script>" + script + "</script></body></html>");
            });
        port = server.listen(QHostAddress::LocalHost);
    }
    QUrl at(const char* host, const char* path) const {
        return QUrl(
            QStringLiteral("http://%1:%2/%3").arg(QLatin1String(host)).arg(port).arg(QLatin1String(path)));
    }
    bool wasSeen(const QString& name) {
        QMutexLocker lock(&mutex);
        return seen.contains(name);
    }
    QStringList seenNow() {
        QMutexLocker lock(&mutex);
        return seen;
    }
    QString cookieOf(const QString& name) {
        QMutexLocker lock(&mutex);
        return cookies.value(name);
    }

    QHttpServer server;
    int port = 0;
    QMutex mutex;
    QHash<QString, QString> cookies;
    QStringList seen;
};

class BrowserViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        BrowserPageModel::setPluginDir(QStringLiteral(BRISEL_PROGRAM_DIR "/data/qml"));
        BrowserPageModel::setCookieTimeout(std::chrono::seconds(20));
    }
    void SetUp() override {
        BrowserEnvironmentHooks hooks;
        hooks.candidates = [this] {
            return QStringList{QString::fromStdString((dir.path() / "webview2").string())};
        };
        service = std::make_unique<Installed<BrowserEnvironmentService>>(hooks);
        prepareViewEngine(engine);
        window.resize(480, 640);
        QQmlComponent rootComponent(&engine);
        rootComponent.setData("import QtQuick\nimport Brisel.Widgets\nItem {}\n", QUrl());
        root = qobject_cast<QQuickItem*>(rootComponent.create());
        ASSERT_TRUE(root) << rootComponent.errorString().toStdString();
        root->setParentItem(window.contentItem());
        root->setParent(&window);
        root->setSize(window.size());
        ASSERT_TRUE(Hosts::of(&engine));
        Hosts::of(&engine)->setNavigator(&navigator);
        // What the shell's navigator view does: every pushed browser page
        // is made with its properties (pop-ups included).
        QObject::connect(&navigator, &Navigator::pushRequested, root,
                         [this](RouteHandle* route, const QVariant& content, const QVariantMap& properties) {
                             if (route->name() != QLatin1String("custom/browser")) return;
                             QQuickItem* page =
                                 Hosts::of(&engine)->createContent(content, root, properties, route);
                             if (!page) return;
                             page->setSize(window.size());
                             QObject::connect(route, &RouteHandle::closed, page, &QObject::deleteLater);
                             pages[route] = page;
                         });
        navigator.pushRoute(QStringLiteral("custom/splash"));
        BrowserPageModel::setSessionSource([this] {
            return BrowserPageModel::Session{site.at("127.0.0.1", ""),
                                             {{"uid", "7"}, {"email", "a%40b.test"}, {"key", "s3cr3t"}}};
        });
    }
    void TearDown() override {
        BrowserPageModel::setSessionSource(nullptr);
        navigator.replaceAll(QStringLiteral("custom/splash"));
    }

    struct Opened {
        RouteHandle* route = nullptr;
        BrowserPageModel* model = nullptr;
    };
    // Pushes a browser page for `url`.
    Opened open(const QUrl& url, const QString& purpose) {
        navigator.pushRoute(QStringLiteral("custom/browser"),
                            {{QStringLiteral("url"), url}, {QStringLiteral("purpose"), purpose}});
        return top();
    }
    // The topmost browser page.
    Opened top() {
        RouteHandle* route = navigator.current();
        QQuickItem* page = pages.value(route);
        EXPECT_TRUE(page);
        if (!page) return {route, nullptr};
        return {route, qobject_cast<BrowserPageModel*>(page->property("model").value<QObject*>())};
    }
    static bool close(RouteHandle* route) {
        QSignalSpy closed(route, &RouteHandle::closed);
        route->pop();
        return !closed.isEmpty() || closed.wait(10000);
    }

    test::TempDir dir;
    std::unique_ptr<Installed<BrowserEnvironmentService>> service;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    Navigator navigator;
    Site site;
    Opener opener;
    QHash<RouteHandle*, QPointer<QQuickItem>> pages;
};

QStringList sortedCookies(const QString& header) {
    QStringList cookies = header.split(QStringLiteral("; "), Qt::SkipEmptyParts);
    cookies.sort();
    return cookies;
}

TEST_F(BrowserViewTest, TheEngineLoadsWithTheFirstPageAndAnotherHostGetsNoCookie) {
    ASSERT_GT(site.port, 0);
    window.show();
    // Start-up, the QML engine and the centre's module: no web engine.
    EXPECT_FALSE(webEngineMapped());

    // The very first page, the backend's: its first request carries
    // exactly the login cookies.
    const Opened account = open(site.at("127.0.0.1", "account"), QString());
    ASSERT_TRUE(account.model);
    ASSERT_TRUE(test::waitFor([&] { return site.wasSeen(QStringLiteral("account")); }, 60s))
        << account.model->error().toStdString();
    EXPECT_TRUE(webEngineMapped());
    EXPECT_EQ(account.model->error(), QString());
    EXPECT_EQ(sortedCookies(site.cookieOf(QStringLiteral("account"))),
              (QStringList{QStringLiteral("email=a%40b.test"), QStringLiteral("key=s3cr3t"),
                           QStringLiteral("uid=7")}));
    EXPECT_TRUE(close(account.route));

    // Another host of the same machine than the backend's: a cleared
    // store, no cookie.
    const Opened opened = open(site.at("localhost", "site"), QString());
    ASSERT_TRUE(opened.model);
    ASSERT_TRUE(test::waitFor([&] { return site.wasSeen(QStringLiteral("site")); }, 60s))
        << opened.model->error().toStdString();
    EXPECT_EQ(site.cookieOf(QStringLiteral("site")), QString());
    EXPECT_TRUE(close(opened.route));
}

TEST_F(BrowserViewTest, TheCloseSignalClosesAndOutsideAppsStartOnlyFromPaymentPages) {
    window.show();
    RouteHandle* closing = open(site.at("localhost", "close"), QString()).route;
    QSignalSpy closed(closing, &RouteHandle::closed);
    ASSERT_TRUE(closed.wait(60000));

    // A directory page's hand-off is taken from the engine but goes nowhere.
    const Opened directory = open(site.at("localhost", "pay"), QString());
    ASSERT_TRUE(directory.model);
    QSignalSpy taken(directory.model, &BrowserPageModel::stopRequested);
    ASSERT_TRUE(taken.wait(60000));
    EXPECT_TRUE(opener.opened.isEmpty());
    ASSERT_TRUE(close(directory.route));

    const Opened payment = open(site.at("localhost", "pay"), QStringLiteral("payment"));
    ASSERT_TRUE(test::waitFor([&] { return !opener.opened.isEmpty(); }, 60s));
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.at(0).toString(), QStringLiteral("weixin://wxpay/bizpayurl?pr=1"));
    ASSERT_TRUE(close(payment.route));
    EXPECT_EQ(opener.opened.size(), 1);
}

TEST_F(BrowserViewTest, PopUpsOpenAsBrowserPagesForTheBackendAndForClicksOnly) {
    window.show();
    const int depth = navigator.depth();

    // The backend's script opens a window: a further browser page that
    // leaves the cookies alone; its own window.close() closes it.
    const Opened account = open(site.at("127.0.0.1", "opens"), QString());
    ASSERT_TRUE(account.model);
    ASSERT_TRUE(test::waitFor([&] { return site.wasSeen(QStringLiteral("child")); }, 60s))
        << site.seenNow().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sortedCookies(site.cookieOf(QStringLiteral("child"))),
              sortedCookies(site.cookieOf(QStringLiteral("opens"))));
    EXPECT_EQ(site.cookieOf(QStringLiteral("child")).count(QLatin1Char('=')), 3);
    // The pop-up's script closed its window, which closed its page.
    ASSERT_TRUE(test::waitFor([&] { return navigator.depth() == depth + 1; }, 60s)) << navigator.depth();
    EXPECT_EQ(navigator.current(), account.route);
    ASSERT_TRUE(close(account.route));

    // A third party's page: its script alone gets no window (that request
    // came before the click's, so it would be underneath), a click does.
    const Opened clicked = open(site.at("localhost", "click"), QString());
    ASSERT_TRUE(clicked.model);
    QQuickItem* view = pages.value(clicked.route)->property("view").value<QQuickItem*>();
    ASSERT_TRUE(test::waitFor(
        [&] {
            view = pages.value(clicked.route)->property("view").value<QQuickItem*>();
            return site.wasSeen(QStringLiteral("click")) && view && clicked.model->progress() >= 1.0;
        },
        60s));
    const QPoint centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2)).toPoint();
    // A click the page's renderer was not yet taking input for is lost:
    // click again until the window is asked for.
    for (int tries = 0; tries < 6 && navigator.depth() < depth + 2; ++tries) {
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre);
        test::waitFor([&] { return navigator.depth() >= depth + 2; }, 10s);
    }
    ASSERT_GE(navigator.depth(), depth + 2);
    ASSERT_TRUE(test::waitFor([&] { return site.wasSeen(QStringLiteral("clicked")); }, 60s));
    EXPECT_EQ(navigator.depth(), depth + 2);
    EXPECT_FALSE(site.wasSeen(QStringLiteral("scripted")));
    while (navigator.depth() > depth + 1) ASSERT_TRUE(close(navigator.current()));
    ASSERT_TRUE(close(clicked.route));
}

}  // namespace
}  // namespace brisel

#include "browser_view_test.moc"
