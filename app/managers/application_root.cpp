/*
 * Runs the root's start-up, then keeps two jobs going: a profile update pass that arms its own
 * timer again, and offered links that are checked, confirmed by the user and handed on. start arms
 * the timer and listens for links only once attach has finished. The coroutines can outlast the
 * object, so each keeps a copy of the shared alive_ flag and tests it after a wait before touching
 * members.
 */
#include "app/managers/application_root.h"

#include "app/common/async/future.h"
#include "app/common/common_print.h"
#include "app/l10n/app_localizations.h"

#include <QUrl>

#include <algorithm>

namespace brisel {

QString linkConfirmationMessage(const QString& url, const QString& primaryColor) {
    const AppLocalizations texts;
    const QString host = QUrl(url).host();
    return QStringLiteral("<b><big>") + host.toHtmlEscaped() + QStringLiteral("</big></b><br>") +
           texts.doYouWantToPass().toHtmlEscaped() + QStringLiteral(" <font color=\"") + primaryColor +
           QStringLiteral("\"><u>") + url.toHtmlEscaped() + QStringLiteral("</u></font> ") +
           texts.createProfile().toHtmlEscaped();
}

ApplicationRoot::ApplicationRoot(ApplicationRootPort port, QObject* parent)
    : QObject(parent), port_(std::move(port)) {
    // Single shot, because runPass arms it again only at its end: a pass longer than the interval
    // never overlaps the next.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { futureOf(runPass()); });
}

ApplicationRoot::~ApplicationRoot() { *alive_ = false; }

QCoro::Task<void> ApplicationRoot::start() {
    // starting_ is never cleared, so a second call returns at once, even after a start that found
    // no navigator.
    if (starting_ || started_) {
        co_return;
    }
    starting_ = true;
    const std::shared_ptr<bool> alive = alive_;
    if (port_.keepLightTheme) {
        port_.keepLightTheme();
    }
    if (port_.hasNavigator && !port_.hasNavigator()) {
        // Nothing to start on: a failed start, not a normal end.
        commonPrint().log(QStringLiteral("start-up failed: the window has no navigator"), LogLevel::error);
        if (port_.exit) {
            port_.exit(1);
        }
        co_return;
    }
    if (port_.attach) {
        co_await port_.attach();
        if (!*alive) {
            co_return;
        }
    }
    // The first pass comes one full interval after attach: 1,200,000 ms, or 20 minutes, by
    // default.
    armTimer();
    if (port_.listenLinks) {
        port_.listenLinks([this, alive](const QString& url) {
            if (*alive) {
                onLink(url);
            }
        });
    }
    started_ = true;
}

void ApplicationRoot::armTimer() { timer_.start(interval_); }

QCoro::Task<void> ApplicationRoot::runPass() {
    const std::shared_ptr<bool> alive = alive_;
    if (port_.autoUpdateProfiles) {
        // An exception that left here would skip armTimer below and end the updates for good.
        try {
            co_await port_.autoUpdateProfiles();
        } catch (const std::exception& error) {
            commonPrint().log(
                QStringLiteral("automatic profile update failed: ") + QString::fromUtf8(error.what()),
                LogLevel::warning);
        }
    }
    if (!*alive) {
        co_return;
    }
    ++passes_;
    // Armed before the signal, so receivers find the timer running and the pass already counted.
    armTimer();
    emit passFinished();
}

void ApplicationRoot::onLink(const QString& url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty()) {
        commonPrint().log(QStringLiteral("link refused: not an http or https address"), LogLevel::warning);
        return;
    }
    futureOf(confirmLink(url));
}

// The URL is taken by value because the coroutine waits on the dialog after the caller's string
// may be gone.
QCoro::Task<void> ApplicationRoot::confirmLink(QString url) {
    if (!port_.confirm) {
        co_return;
    }
    const std::shared_ptr<bool> alive = alive_;
    const DialogAnswer answer =
        co_await port_.confirm(linkConfirmationMessage(url, primaryColor_), AppLocalizations().addProfile());
    if (!*alive || answer != true || !port_.addProfileFromUrl) {
        co_return;
    }
    co_await port_.addProfileFromUrl(url);
}

void ApplicationRoot::onConnectivityChanged(const std::vector<ConnectionKind>& kinds) {
    QStringList names;
    for (ConnectionKind kind : kinds) {
        names << connectionKindName(kind);
    }
    commonPrint().log(QStringLiteral("connectivityChanged [") + names.join(QStringLiteral(", ")) + u']');
    if (port_.updateLocalIp) {
        port_.updateLocalIp();
    }
    const bool vpn = std::find(kinds.begin(), kinds.end(), ConnectionKind::vpn) != kinds.end();
    // The counter rises only when the vpn state is the same as in the previous report. Starting
    // from false, reports without, with and with vpn raise it on the first and third; an empty
    // list counts as without.
    if (vpn == previousVpn_ && port_.incrementCheckIpNum) {
        port_.incrementCheckIpNum();
    }
    previousVpn_ = vpn;
}

}  // namespace brisel
