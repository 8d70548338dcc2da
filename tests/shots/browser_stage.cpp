/*
 * Serves a fixed page over loopback HTTP and points the in-app browser's login session and
 * environment at it, so the page can be captured without an outside site. prepareWebEngine runs
 * before the application object. The stage then stays alive over several routes, with enter called
 * before each window is made, waitForPage before its picture is taken and leave once the route is
 * done. Server and page share one thread, so requests are answered only while the event loop
 * turns, which waitForPage sees to.
 */
#include "tests/shots/browser_stage.h"

#include "app/common/service_slot.h"
#include "app/custom/browser/browser_environment.h"
#include "app/custom/center/browser_page_model.h"
#include "app/custom/service/login_session.h"
#include "tests/support/build_paths.h"
#include "tests/support/dark_pixels.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

namespace brisel::shots {

namespace {

// Signed in to the loopback site.
class SiteSession final : public LoginSessionSource {
  public:
    explicit SiteSession(QUrl origin) : origin_(std::move(origin)) {}
    LoginSession current() const override {
        return {.backend = origin_, .cookies = {{"uid", "7"}, {"key", "shots"}}};
    }

  private:
    QUrl origin_;
};

// The site's one page: awkward on purpose (scripts of four languages,
// emoji, a long unbroken word), and with nothing it would fetch elsewhere.
QByteArray helpPage() {
    // The near-black text and button on white also matter to waitForPage, which takes dark pixels
    // as the sign that the page is drawn.
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><meta charset='utf-8'>"
        "<meta name='viewport' content='width=device-width'>"
        "<title>帮助中心 · Help</title>"
        "<style>body{margin:0;font-family:sans-serif;color:#1f1f1f;background:#fff}"
        "header{background:#FBD029;padding:20px 16px}h1{margin:0;font-size:22px}"
        "main{padding:8px 16px}h2{font-size:17px;margin:18px 0 6px}p,li{line-height:1.5}"
        ".word{overflow-wrap:anywhere}a.button{display:inline-block;padding:10px 18px;"
        "border-radius:20px;background:#1f1f1f;color:#fff;text-decoration:none}</style>"
        "</head><body><header><h1>BriselVPN 帮助中心 🛟</h1></header><main>"
        "<h2>如何连接？</h2><p>打开首页，选择线路后点击“连接”。如果长时间没有响应，"
        "请切换线路或联系客服。</p>"
        "<h2>接続できない場合</h2><p>別の回線を選んでから、もう一度お試しください。</p>"
        "<h2>Не удаётся подключиться?</h2><ul><li>Проверьте подписку "
        "👨‍👩‍👧</li>"
        "<li>Выберите другую линию 🇯🇵</li></ul>"
        "<p class='word'>Supercalifragilisticexpialidocious-subscription-token-placeholder</p>"
        "<p><a class='button' href='#'>联系客服</a></p>"
        "</main></body></html>");
}

// Searches depth first through visual children rather than QObject ownership, and returns the
// first match. A null start gives null.
QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemNamed(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

void prepareWebEngine() {
    // Qt reads this attribute while the application object is constructed, so setting it later has
    // no effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A non-empty value already in the environment wins, here and for the flags below.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

BrowserStage::BrowserStage() {
    // The pattern takes one path segment, and whatever it holds, the answer is the same page.
    server_.route(QStringLiteral("/<arg>"), [](const QString&) {
        return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), helpPage());
    });
    // With no port given, the system picks a free one, so parallel runs do not collide. The origin
    // below needs this number, so listening comes first.
    port_ = server_.listen(QHostAddress::LocalHost);
    BrowserEnvironmentHooks hooks;
    const QString folder = QDir(folder_.path()).filePath(QStringLiteral("webview2"));
    // The folder is captured by value because the hook outlives this constructor.
    hooks.candidates = [folder] { return QStringList{folder}; };
    environment_ = std::make_unique<Installed<BrowserEnvironmentService>>(hooks);
    const QUrl origin(QStringLiteral("http://127.0.0.1:%1/").arg(port_));
    login_ = std::make_unique<Installed<LoginSessionSource>>(
        std::unique_ptr<LoginSessionSource>(std::make_unique<SiteSession>(origin)));
}

// Defined here because the header only forward-declares Installed, and the unique_ptr members need
// the complete type to delete it. Members go in reverse order, so the environment is gone before
// its temporary folder is removed.
BrowserStage::~BrowserStage() = default;

// Only the key's presence counts, not its value.
bool BrowserStage::wanted(const QVariantMap& preview) {
    return preview.contains(QStringLiteral("site")) || preview.contains(QStringLiteral("simulate"));
}

QVariantMap BrowserStage::enter(const QVariantMap& preview) {
    const QString failure = preview.value(QStringLiteral("simulate")).toString();
    using Failure = BrowserEnvironmentService::SimulatedFailure;
    // An absent or unknown value selects none, so entering also clears a failure set by an earlier
    // call.
    browserEnvironment().simulate(failure == QLatin1String("runtimeMissing")    ? Failure::runtimeMissing
                                  : failure == QLatin1String("environmentLost") ? Failure::environmentLost
                                                                                : Failure::none);
    // "help" stands in only when the key is absent, as with a preview that has just "simulate";
    // the address then ends in "/help".
    const QString path = preview.value(QStringLiteral("site"), QStringLiteral("help")).toString();
    return {{QStringLiteral("url"), QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path))},
            {QStringLiteral("purpose"), preview.value(QStringLiteral("purpose")).toString()}};
}

// Called once after all of a route's languages and widths, while enter runs for each render.
void BrowserStage::leave() {
    browserEnvironment().simulate(BrowserEnvironmentService::SimulatedFailure::none);
    browserEnvironment().reset();
}

bool BrowserStage::waitForPage(QQuickWindow* window, QString* why) {
    QQuickItem* page = itemNamed(window->contentItem(), QStringLiteral("browserPage"));
    QObject* model = page ? page->property("model").value<QObject*>() : nullptr;
    if (!model) {
        *why = QStringLiteral("no browser page");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        window->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // An error page is a finished state too: a simulated failure ends the wait here as a
        // success.
        if (!model->property("error").toString().isEmpty()) return true;
        // All four must hold in the same round; otherwise the loop draws again and rereads them.
        if (!model->property("ready").toBool() || model->property("progress").toDouble() < 1.0 ||
            model->property("progressVisible").toBool() ||
            model->property("titleShown").toString().isEmpty()) {
            continue;
        }
        // Loaded: its text is drawn once the view's frame has come.
        QQuickItem* view = itemNamed(page, QStringLiteral("browserViewLoader"));
        if (!view) continue;
        // The grabbed picture covers the whole window, so the view's own rectangle is mapped to
        // scene coordinates to keep dark pixels elsewhere from counting.
        const QRect area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).toRect();
        if (brisel::test::darkPixels(window->grabWindow(), area) > 200) return true;
    }
    *why = QStringLiteral("the page did not load (progress %1, title \"%2\")")
               .arg(model->property("progress").toDouble())
               .arg(model->property("titleShown").toString());
    return false;
}

}  // namespace brisel::shots
