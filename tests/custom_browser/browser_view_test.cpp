// The in-app browser page with the real web engine from its plugin, against
// a loopback test site: the engine is mapped only once a browser page
// opens; the backend's page has the login cookies on its very first
// request and a page of another host gets none, nor, with the backend on
// https, a plain page of its own host; the close signal closes
// the page; an outside application's address from a payment page reaches
// the system once, and from a directory page never; a payment
// application the system cannot start is offered for download; pop-ups open as
// further browser pages for the backend's script and a third party's click,
// not for a third party's script alone, and a pop-up's window.close()
// closes its page; a page served in parts shows its title and a progress
// between none and all, then all; back walks the web history, then leaves;
// a missing runtime and a lost environment show their error views, and
// the retry brings the page back.

#include "app/common/app_path.h"
#include "app/common/service_slot.h"
#include "app/custom/browser/browser_environment.h"
#include "app/custom/center/browser_page_model.h"
#include "app/custom/service/login_session.h"
#include "app/l10n/localization.h"
#include "app/store/global_state.h"
#include "app/theme/icons.h"
#include "app/theme/view_setup.h"
#include "app/widgets/hosts.h"
#include "app/widgets/navigator.h"
#include "app/widgets/page_scopes.h"
#include "tests/custom/custom_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/dark_pixels.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QJSEngine>
#include <QJSValue>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace brisel {
namespace {

using namespace std::chrono_literals;

bool webEngineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6WebEngine");
}

// The login session the pages are opened with.
class FixedLoginSession final : public LoginSessionSource {
  public:
    explicit FixedLoginSession(LoginSession session) : session_(std::move(session)) {}
    LoginSession current() const override { return session_; }

  private:
    LoginSession session_;
};

// The loopback site: every page answers with its path's script; the Cookie
// header of each request is kept by path.
class Site {
  public:
    Site() {
        // The first request of this page gets its head and the first part
        // of its body, the rest only on release(); later ones get it whole.
        server.route(
            QStringLiteral("/slow"), [this](const QHttpServerRequest&, QHttpServerResponder&& responder) {
                const QByteArray first =
                    "<!DOCTYPE html><html><head><title>slow page</title></head>"
                    "<body style='margin:0;background:#fff'><h1>First part</h1>"
                    "<a href='/second' style='display:block;position:fixed;left:0;top:30%;right:0;"
                    "bottom:0'>Next page</a>";
                const QByteArray rest = "<p>and the rest, sent later.</p></body></html>";
                responder.writeStatusLine();
                responder.writeHeader("Content-Type", "text/html; charset=utf-8");
                responder.writeHeader("Content-Length", QByteArray::number(first.size() + rest.size()));
                responder.writeHeader("Cache-Control", "no-store");
                responder.writeBody(first);
                QMutexLocker lock(&mutex);
                seen << QStringLiteral("slow");
                if (slowServed++ > 0) {
                    responder.writeBody(rest);
                    return;
                }
                held.emplace(std::move(responder));
                heldRest = rest;
            });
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
                if (name == QLatin1String("alipay"))
                    script = "location.href = 'alipays://platformapi/startapp?pr=2';";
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

    bool holding() {
        QMutexLocker lock(&mutex);
        return held.has_value();
    }
    void release() {
        QMutexLocker lock(&mutex);
        if (!held) return;
        held->writeBody(heldRest);
        held.reset();
    }

    QHttpServer server;
    int port = 0;
    std::optional<QHttpServerResponder> held;
    QByteArray heldRest;
    int slowServed = 0;
    QMutex mutex;
    QHash<QString, QString> cookies;
    QStringList seen;
};

class BrowserViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BrowserEnvironmentHooks hooks;
        hooks.candidates = [this] {
            return QStringList{QString::fromStdString((dir.path() / "webview2").string())};
        };
        hooks.engineAllowed = [this] { return engineAllowed; };
        // The engine's first profile under the sanitizers takes its time.
        hooks.cookieTimeout = std::chrono::seconds(20);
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
        Hosts::of(&engine)->setDialogs(&dialogs);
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
        signIn({.backend = site.at("127.0.0.1", ""),
                .cookies = {{"uid", "7"}, {"email", "a%40b.test"}, {"key", "s3cr3t"}}});
    }
    void TearDown() override {
        login.reset();
        navigator.replaceAll(QStringLiteral("custom/splash"));
    }

    // The pages opened from now on are signed in to `session`.
    void signIn(LoginSession session) {
        login.reset();
        login.emplace(
            std::unique_ptr<LoginSessionSource>(std::make_unique<FixedLoginSession>(std::move(session))));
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

    // What the system would be handed (an outside application's address),
    // and the schemes it refuses (no application for them).
    static GlobalState::Services handOffs(QList<QUrl>& handed, const QStringList& refused) {
        GlobalState::Services services;
        services.openUrl = [&handed, &refused](const QUrl& url) {
            handed.append(url);
            return !refused.contains(url.scheme());
        };
        return services;
    }

    test::TempDir dir;
    // The program folder of the build: the browser plugin under data/qml.
    const Installed<AppPath> paths{AppPath::Locations{QString::fromStdString(dir.path().string()),
                                                      QString::fromStdString(dir.path().string()),
                                                      std::nullopt, test::programPath("")}};
    QList<QUrl> handed;
    QStringList refused;
    const Installed<GlobalState> state{handOffs(handed, refused)};
    // The page names its controls from the catalogue.
    const Installed<Localization> localization;
    std::unique_ptr<Installed<BrowserEnvironmentService>> service;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    Navigator navigator;
    DialogHost dialogs;
    Site site;
    std::optional<Installed<LoginSessionSource>> login;
    QHash<RouteHandle*, QPointer<QQuickItem>> pages;
    bool engineAllowed = true;
};

// Neither helper below enters the web view: its own items are the
// engine's types, which the checks of this build cannot see into.
bool isWebView(QQuickItem* item) { return item->objectName() == QLatin1String("browserViewLoader"); }

// The item named `name` under `item` (visual children).
QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    if (isWebView(item)) return nullptr;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemNamed(child, name)) return found;
    }
    return nullptr;
}

// The texts shown under `item`, in order (a button's once).
QStringList textsUnder(QQuickItem* item) {
    QStringList texts;
    if (!item || isWebView(item) || !item->isVisible()) return texts;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty()) return {text.toString()};
    for (QQuickItem* child : item->childItems()) texts << textsUnder(child);
    return texts;
}

void clickOn(QQuickWindow& window, QQuickItem* item) {
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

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
    EXPECT_TRUE(handed.isEmpty());
    ASSERT_TRUE(close(directory.route));

    const Opened payment = open(site.at("localhost", "pay"), QStringLiteral("payment"));
    ASSERT_TRUE(test::waitFor([&] { return !handed.isEmpty(); }, 60s));
    EXPECT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.at(0).toString(), QStringLiteral("weixin://wxpay/bizpayurl?pr=1"));
    ASSERT_TRUE(close(payment.route));
    EXPECT_EQ(handed.size(), 1);
}

// A page opened with a payment application's address by a page that may
// not hand it off shows "正在打开支付…" first, then closes: nothing else
// would end it.
TEST_F(BrowserViewTest, APaymentAppAddressOutsideThePaymentPagesClosesItsPage) {
    window.show();
    const Opened page = open(QUrl(QStringLiteral("alipays://platformapi/startapp?pr=3")), QString());
    ASSERT_TRUE(page.model);
    QSignalSpy closed(page.route, &RouteHandle::closed);
    ASSERT_TRUE(closed.wait(60000));
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_FALSE(dialogs.active());
}

// A backend on https: its login cookies are for https pages only, so a
// plain page of the same host gets none.
TEST_F(BrowserViewTest, WithAnHttpsBackendAPlainPageOfItsHostGetsNoCookie) {
    window.show();
    QUrl backend = site.at("127.0.0.1", "");
    backend.setScheme(QStringLiteral("https"));
    signIn({.backend = backend, .cookies = {{"uid", "7"}, {"key", "s3cr3t"}}});
    const Opened plain = open(site.at("127.0.0.1", "plain"), QString());
    ASSERT_TRUE(plain.model);
    ASSERT_TRUE(test::waitFor([&] { return site.wasSeen(QStringLiteral("plain")); }, 60s))
        << plain.model->error().toStdString();
    EXPECT_EQ(site.cookieOf(QStringLiteral("plain")), QString());
    EXPECT_TRUE(close(plain.route));
}

// The system refuses the payment application's address (it is not
// installed): the page offers its download, and only a confirmation opens it.
TEST_F(BrowserViewTest, AFailedHandOffToThePaymentAppOffersToInstallIt) {
    window.show();
    refused = QStringList{QStringLiteral("alipays")};
    QList<QUrl>& tried = handed;
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "installed on confirmation" : "declined");
        tried.clear();
        const Opened payment = open(site.at("localhost", "alipay"), QStringLiteral("payment"));
        ASSERT_TRUE(payment.model);
        ASSERT_TRUE(test::waitFor([&] { return dialogs.active(); }, 60s));
        EXPECT_EQ(dialogs.message(), QStringLiteral("未检测到支付宝客户端，请安装后重试。"));
        EXPECT_EQ(dialogs.confirmText(), QStringLiteral("立即安装"));
        EXPECT_EQ(dialogs.cancelText(), QStringLiteral("取消"));
        ASSERT_EQ(tried.size(), 1);
        EXPECT_EQ(tried.at(0).toString(), QStringLiteral("alipays://platformapi/startapp?pr=2"));
        dialogs.finish(confirm);
        ASSERT_TRUE(test::waitFor([&] { return !dialogs.active(); }, 10s));
        if (confirm) {
            ASSERT_TRUE(test::waitFor([&] { return tried.size() == 2; }, 10s));
            EXPECT_EQ(tried.at(1).toString(), QStringLiteral("https://mobile.alipay.com/index.htm"));
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(tried.size(), 1);
        }
        ASSERT_TRUE(close(payment.route));
    }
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

TEST_F(BrowserViewTest, ProgressAndTitleFollowTheRealViewAndBackWalksTheWebHistoryThenLeaves) {
    window.show();
    // A page whose body comes in two parts, the second held back.
    const Opened opened = open(site.at("localhost", "slow"), QString());
    ASSERT_TRUE(opened.model);
    BrowserPageModel* model = opened.model;
    QList<double> progress;
    QObject watch;
    QObject::connect(model, &BrowserPageModel::changed, &watch, [&] {
        if (progress.isEmpty() || progress.last() != model->progress()) progress << model->progress();
    });
    // Before any title: the fallback.
    EXPECT_EQ(model->titleShown(), QStringLiteral("Brisel"));
    ASSERT_TRUE(test::waitFor([&] { return site.holding(); }, 60s)) << model->error().toStdString();
    // The head has come: the page's title is the page's, while the load
    // runs on with a progress strictly between none and all.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return model->titleShown() == QLatin1String("slow page") && model->progress() > 0 &&
                   model->progress() < 1;
        },
        60s))
        << model->titleShown().toStdString() << " " << model->progress();
    EXPECT_EQ(model->progressVisible(), model->progress() < 0.8);
    EXPECT_EQ(model->error(), QString());
    EXPECT_FALSE(model->canGoBack());
    QQuickItem* page = pages.value(opened.route);
    EXPECT_TRUE(textsUnder(page).contains(QStringLiteral("slow page")));
    // Without its picture, the open-outside button shows the icon font's
    // open-in-browser glyph (beside it, the control's name, which is not
    // drawn but read out).
    EXPECT_TRUE(textsUnder(itemNamed(page, QStringLiteral("browserOutside")))
                    .contains(Icons().glyph(QStringLiteral("open_in_browser"))));

    // The rest: the load ends at all of it and the strip is gone.
    site.release();
    ASSERT_TRUE(test::waitFor([&] { return model->progress() == 1.0; }, 60s)) << model->progress();
    EXPECT_FALSE(model->progressVisible());
    EXPECT_EQ(model->titleShown(), QStringLiteral("slow page"));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    for (const double value : progress) {
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
    }
    // The page as drawn: the title bar, and the site's own text inside the
    // web view (kept beside the build's other pictures).
    QQuickItem* view = page->property("view").value<QQuickItem*>();
    ASSERT_TRUE(view);
    // The second part in the page's own text (asked of its script runner,
    // one question at a time), then a frame drawn after it is there.
    // The page's `view` is the browser module's item; its own `view` is
    // the engine's web view, which runs scripts.
    QQuickItem* web = view->property("view").value<QQuickItem*>();
    ASSERT_TRUE(web);
    QJSEngine* js = qmlEngine(web);
    ASSERT_TRUE(js);
    QObject answer;  // objectName: "read:" and the page's text, once it answers
    QJSEngine::setObjectOwnership(&answer, QJSEngine::CppOwnership);
    const QJSValue keep = js->evaluate(QStringLiteral("(function (holder) { return function (text) {"
                                                      " holder.objectName = 'read:' + text; }; })"))
                              .call({js->newQObject(&answer)});
    ASSERT_TRUE(keep.isCallable());
    bool asked = false;
    ASSERT_TRUE(test::waitFor(
        [&] {
            if (answer.objectName().contains(QStringLiteral("and the rest, sent later."))) return true;
            if (!asked || answer.objectName().startsWith(QStringLiteral("read:"))) {
                asked = true;
                answer.setObjectName(QString());
                QMetaObject::invokeMethod(web, "runJavaScript",
                                          Q_ARG(QString, QStringLiteral("document.body.innerText")),
                                          Q_ARG(QJSValue, keep));
            }
            return false;
        },
        60s))
        << answer.objectName().toStdString();
    int swaps = 0;
    QObject frames;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &frames, [&swaps] { ++swaps; });
    window.update();
    ASSERT_TRUE(test::waitFor([&] { return swaps > 0; }, 10s));
    const QRect area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).toRect();
    QImage shot;
    ASSERT_TRUE(test::waitFor(
        [&] {
            shot = window.grabWindow();
            return !shot.isNull() &&
                   test::darkPixels(shot, area.adjusted(0, 0, 0, -area.height() * 7 / 10)) > 50;
        },
        60s));
    QDir().mkpath(QStringLiteral(BRISEL_SHOT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(BRISEL_SHOT_DIR "/browser_page.png")));

    // A click on the page's link goes on to another page: its title, and a
    // history (a page the script alone leaves is skipped by the engine's
    // back, as in any browser).
    // A click the page's renderer was not yet taking input for is lost:
    // click again until the next page is asked for.
    for (int tries = 0; tries < 6 && !site.wasSeen(QStringLiteral("second")); ++tries) {
        clickOn(window, view);
        test::waitFor([&] { return site.wasSeen(QStringLiteral("second")); }, 10s);
    }
    ASSERT_TRUE(test::waitFor(
        [&] { return model->titleShown() == QLatin1String("second") && model->canGoBack(); }, 60s))
        << model->titleShown().toStdString();
    EXPECT_TRUE(site.wasSeen(QStringLiteral("second")));

    // The system back (Escape) goes back in the web history; the page stays.
    QSignalSpy closed(opened.route, &RouteHandle::closed);
    opened.route->back();
    ASSERT_TRUE(test::waitFor(
        [&] { return model->titleShown() == QLatin1String("slow page") && !model->canGoBack(); }, 60s))
        << model->titleShown().toStdString();
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(navigator.current(), opened.route);
    // The title bar's back at the first page leaves the browser page.
    QQuickItem* back = itemNamed(page, QStringLiteral("browserBack"));
    ASSERT_TRUE(back);
    clickOn(window, back);
    ASSERT_TRUE(!closed.isEmpty() || closed.wait(10000));
}

TEST_F(BrowserViewTest, BothEnvironmentFailuresShowTheirViewAndRetryBringsThePageBack) {
    window.show();
    auto& environment = **service;
    using Failure = BrowserEnvironmentService::SimulatedFailure;
    const auto errorTexts = [&](const Opened& opened) {
        QQuickItem* error = itemNamed(pages.value(opened.route), QStringLiteral("browserError"));
        return error ? textsUnder(error) : QStringList();
    };
    const auto retry = [&](const Opened& opened) {
        QQuickItem* button = itemNamed(pages.value(opened.route), QStringLiteral("browserRetry"));
        ASSERT_TRUE(button);
        clickOn(window, button);
    };

    // No runtime: its text, the download button and the retry.
    environment.simulate(Failure::runtimeMissing);
    const Opened missing = open(site.at("localhost", "first"), QString());
    ASSERT_TRUE(missing.model);
    ASSERT_TRUE(test::waitFor([&] { return !missing.model->error().isEmpty(); }, 60s));
    EXPECT_EQ(missing.model->error(), QStringLiteral("未检测到 WebView2 运行时，请安装后重试"));
    EXPECT_FALSE(missing.model->showsView());
    EXPECT_EQ(errorTexts(missing),
              (QStringList{QStringLiteral("未检测到 WebView2 运行时，请安装后重试"),
                           QStringLiteral("下载 WebView2 运行时"), QStringLiteral("在系统浏览器中打开"),
                           QStringLiteral("重试")}));
    EXPECT_FALSE(site.wasSeen(QStringLiteral("first")));
    // The runtime is back: the retry loads the page.
    environment.simulate(Failure::none);
    retry(missing);
    ASSERT_TRUE(test::waitFor([&] { return site.wasSeen(QStringLiteral("first")); }, 60s))
        << missing.model->error().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return missing.model->titleShown() == QLatin1String("first"); }, 60s));
    EXPECT_TRUE(missing.model->showsView());
    EXPECT_EQ(errorTexts(missing), QStringList());

    // The environment in use is lost: its text, and the download button
    // as well (the service was reset).
    environment.simulate(Failure::environmentLost);
    ASSERT_TRUE(test::waitFor([&] { return !missing.model->error().isEmpty(); }, 10s));
    EXPECT_EQ(missing.model->error(), QStringLiteral("WebView2 环境失效，请重试"));
    EXPECT_FALSE(missing.model->showsView());
    EXPECT_FALSE(missing.model->canGoBack());
    EXPECT_EQ(missing.model->progress(), 0.0);
    EXPECT_EQ(
        errorTexts(missing),
        (QStringList{QStringLiteral("WebView2 环境失效，请重试"), QStringLiteral("下载 WebView2 运行时"),
                     QStringLiteral("在系统浏览器中打开"), QStringLiteral("重试")}));
    // A retry while the profile still cannot be made: the failure's text.
    retry(missing);
    ASSERT_TRUE(test::waitFor([&] { return !missing.model->error().isEmpty(); }, 60s));
    EXPECT_TRUE(missing.model->error().startsWith(QStringLiteral("WebView2 环境初始化失败：")))
        << missing.model->error().toStdString();
    EXPECT_TRUE(missing.model->runtimeAvailable());
    // The switch clears: the retry brings the page back.
    environment.simulate(Failure::none);
    const int requests = site.seenNow().count(QStringLiteral("first"));
    retry(missing);
    ASSERT_TRUE(test::waitFor([&] { return site.seenNow().count(QStringLiteral("first")) > requests; }, 60s))
        << missing.model->error().toStdString();
    ASSERT_TRUE(
        test::waitFor([&] { return missing.model->showsView() && missing.model->progress() == 1.0; }, 60s))
        << missing.model->error().toStdString();
    EXPECT_EQ(errorTexts(missing), QStringList());
    EXPECT_TRUE(close(missing.route));
}

// Run as root with the engine's sandbox on, the engine would end the whole
// client: the page says why instead, and its address still opens in the
// system browser.
TEST_F(BrowserViewTest, AsRootTheEngineStaysOffAndThePageOpensInTheSystemBrowser) {
    window.show();
    engineAllowed = false;
    const Opened page = open(site.at("localhost", "first"), QString());
    ASSERT_TRUE(page.model);
    ASSERT_TRUE(test::waitFor([&] { return !page.model->error().isEmpty(); }, 60s));
    EXPECT_EQ(page.model->error(), BrowserEnvironmentService::administratorText());
    EXPECT_FALSE(page.model->showsView());
    QQuickItem* error = itemNamed(pages.value(page.route), QStringLiteral("browserError"));
    EXPECT_EQ(textsUnder(error), (QStringList{BrowserEnvironmentService::administratorText(),
                                              QStringLiteral("在系统浏览器中打开"), QStringLiteral("重试")}));
    QQuickItem* outside = itemNamed(pages.value(page.route), QStringLiteral("browserErrorOutside"));
    ASSERT_TRUE(outside);
    clickOn(window, outside);
    ASSERT_TRUE(test::waitFor([&] { return !handed.isEmpty(); }, 10s));
    EXPECT_EQ(handed, QList<QUrl>{site.at("localhost", "first")});
    EXPECT_FALSE(site.wasSeen(QStringLiteral("first")));
    EXPECT_TRUE(close(page.route));
}

}  // namespace
}  // namespace brisel
