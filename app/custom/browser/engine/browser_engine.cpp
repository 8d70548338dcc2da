/*
 * Makes web profiles, keeps a per-profile set of the cookies their stores have reported, and runs
 * cookie preparations as self-deleting jobs. createProfile() fills known_ and wires the store's
 * reports into it; cookieCount() reads that record and does not ask the store. prepareCookies()
 * hands the parsed cookies to a CookieSteps object, which clears if asked, sets and reads back,
 * and ends with one cookiesPrepared signal carrying the job number. A profile must come from
 * createProfile() on the same object, or the preparation fails.
 */
#include "browser_engine.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <memory>

namespace brisel::browser {
namespace {

// One cookie preparation: a chain of steps, each ending on the store's
// report or on its time limit.
class CookieSteps : public QObject {
  public:
    CookieSteps(BrowserEngine* engine, QWebEngineCookieStore* store, std::function<int()> count,
                QList<QNetworkCookie> cookies, QUrl origin, int timeoutMs, int job)
        : QObject(engine),
          engine_(engine),
          store_(store),
          count_(std::move(count)),
          cookies_(std::move(cookies)),
          origin_(std::move(origin)),
          job_(job) {
        timer_.setSingleShot(true);
        timer_.setInterval(timeoutMs);
        connect(&timer_, &QTimer::timeout, this,
                [this] { finish(QStringLiteral("the cookie store did not answer")); });
        // The count is already current here: the engine connected its own cookieRemoved handler in
        // createProfile(), and Qt calls handlers in the order they were connected. With three
        // cookies known, the third removal brings the count to 0 and moves on to next().
        connect(store_, &QWebEngineCookieStore::cookieRemoved, this, [this] {
            if (clearing_ && count_() == 0) next();
        });
        connect(store_, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
            if (clearing_ || !setting_) return;
            awaited_.remove(cookie.name() + '=' + cookie.value());
            if (awaited_.isEmpty()) finish(QString());
        });
        connect(store_, &QObject::destroyed, this,
                [this] { finish(QStringLiteral("the cookie store went away")); });
    }

    void start(bool clear) {
        // With nothing to remove, no cookieRemoved would arrive and the clearing step would wait
        // until its time limit.
        if (!clear || count_() == 0) {
            next();
            return;
        }
        clearing_ = true;
        timer_.start();
        store_->deleteAllCookies();
    }

  private:
    // Sets every cookie, then reads the store back: the page may load once
    // each cookie has been reported, by its own change report or by the
    // read-back (a change report alone can stay behind in the engine until
    // its next call on the store).
    void next() {
        clearing_ = false;
        if (cookies_.isEmpty()) {
            finish(QString());
            return;
        }
        setting_ = true;
        for (const QNetworkCookie& cookie : std::as_const(cookies_))
            awaited_.insert(cookie.name() + '=' + cookie.value());
        // Restarts the limit, so clearing and setting each get the full time: with 5000 ms a
        // preparation can take up to about 10000.
        timer_.start();
        for (const QNetworkCookie& cookie : std::as_const(cookies_)) store_->setCookie(cookie, origin_);
        store_->loadAllCookies();
    }
    void finish(const QString& error) {
        if (done_) return;
        done_ = true;
        timer_.stop();
        disconnect(store_, nullptr, this, nullptr);
        emit engine_->cookiesPrepared(job_, error);
        // Deferred, because this can run inside a handler of this object's own timer.
        deleteLater();
    }

    BrowserEngine* engine_;
    QPointer<QWebEngineCookieStore> store_;
    std::function<int()> count_;
    QList<QNetworkCookie> cookies_;
    QUrl origin_;
    int job_;
    QTimer timer_;
    QSet<QByteArray> awaited_;
    bool clearing_ = false;
    bool setting_ = false;
    bool done_ = false;
};

}  // namespace

BrowserEngine::BrowserEngine(QObject* parent) : QObject(parent) {}

BrowserEngine::~BrowserEngine() = default;

QString BrowserEngine::version() const { return QString::fromLatin1(qWebEngineVersion()); }

// Name, domain and path identify a cookie; the value is left out, so a new value for a known
// cookie does not raise the count.
QByteArray BrowserEngine::keyOf(const QNetworkCookie& cookie) {
    return cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
}

QObject* BrowserEngine::createProfile(const QString& folder) {
    auto* profile = new QQuickWebEngineProfile();
    if (folder.isEmpty()) {
        profile->setOffTheRecord(true);
    } else {
        profile->setStorageName(QStringLiteral("brisel"));
        profile->setPersistentStoragePath(QDir(folder).filePath(QStringLiteral("storage")));
        profile->setCachePath(QDir(folder).filePath(QStringLiteral("cache")));
    }
    // The session lives sealed in the client's own store; the browser keeps
    // cookies in memory only.
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    // Without this the QML engine could garbage-collect a parentless object returned from an
    // invokable.
    QQmlEngine::setObjectOwnership(profile, QQmlEngine::CppOwnership);
    QWebEngineCookieStore* store = profile->cookieStore();
    Known& known = known_[profile];
    known.store = store;
    // Looks the entry up again each time, since a reference into the hash can go stale when
    // another profile is added.
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this, profile](const QNetworkCookie& cookie) { known_[profile].cookies.insert(keyOf(cookie)); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this, profile](const QNetworkCookie& cookie) { known_[profile].cookies.remove(keyOf(cookie)); });
    connect(profile, &QObject::destroyed, this, [this, profile] { known_.remove(profile); });
    // Asked after the connections exist, so that cookies already held reach the record.
    store->loadAllCookies();
    return profile;
}

int BrowserEngine::cookieCount(QObject* profile) const {
    const auto it = known_.constFind(profile);
    return it == known_.constEnd() ? 0 : static_cast<int>(it->cookies.size());
}

void BrowserEngine::prepareCookies(QObject* profile, const QList<QByteArray>& cookies, const QUrl& origin,
                                   bool clear, int timeoutMs, int job) {
    const auto it = known_.constFind(profile);
    if (it == known_.constEnd() || !it->store) {
        QMetaObject::invokeMethod(
            this, [this, job] { emit cookiesPrepared(job, QStringLiteral("no such browser profile")); },
            Qt::QueuedConnection);
        return;
    }
    QList<QNetworkCookie> parsed;
    for (const QByteArray& raw : cookies) parsed << QNetworkCookie::parseCookies(raw);
    auto* steps = new CookieSteps(
        this, it->store, [this, profile] { return cookieCount(profile); }, std::move(parsed), origin,
        timeoutMs, job);
    // With no cookies to set and nothing to clear, the signal comes before this call returns, so
    // the caller must have noted its job number beforehand.
    steps->start(clear);
}

}  // namespace brisel::browser
