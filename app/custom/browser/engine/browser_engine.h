#pragma once

// The web engine's side of the in-app browser (the plugin's singleton
// `BrowserEngine`). The application's environment service asks it for the
// runtime's version and for profiles; the browser page asks it to prepare a
// profile's cookies before any view exists. The cookie store reports no
// completion, so each step waits for the store's own cookieRemoved and
// cookieAdded reports, with a time limit.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QTimer;
class QWebEngineCookieStore;

namespace brisel::browser {

class BrowserEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    explicit BrowserEngine(QObject* parent = nullptr);
    ~BrowserEngine() override;

    // The installed engine's version.
    Q_INVOKABLE QString version() const;
    // A profile (a WebEngineProfile) named "brisel" with its storage and
    // cache in `folder`, keeping cookies in memory only; off the record for
    // an empty folder. The caller owns it.
    Q_INVOKABLE QObject* createProfile(const QString& folder);
    // Clears every cookie of `profile` (when `clear`), then sets the cookies (raw
    // Set-Cookie forms) for `origin`, one after another, each step waiting
    // for the store's report for at most `timeoutMs`. Ends with
    // cookiesPrepared(job, error), the error empty on success.
    Q_INVOKABLE void prepareCookies(QObject* profile, const QList<QByteArray>& cookies, const QUrl& origin,
                                    bool clear, int timeoutMs, int job);
    // The cookies `profile`'s store holds (as the store reported them).
    Q_INVOKABLE int cookieCount(QObject* profile) const;

  signals:
    void cookiesPrepared(int job, const QString& error);

  private:
    struct Known {
        QPointer<QWebEngineCookieStore> store;
        QSet<QByteArray> cookies;
    };
    static QByteArray keyOf(const QNetworkCookie& cookie);
    QHash<QObject*, Known> known_;
};

}  // namespace brisel::browser
