/*
 * Takes in links that open the client and passes the address inside an install-config link to one
 * registered callback. Command-line arguments are first filtered by scheme; delivered links are
 * checked for control characters, then handled at once or held while nobody listens. Starting to
 * listen replays the held links in order of arrival. Each handled link is logged in redacted form
 * before its address is extracted and its scheme checked.
 */
#include "app/desktop/link_manager.h"

#include "app/common/common_print.h"
#include "app/desktop/desktop_entry.h"

#include <QUrl>

namespace brisel {

namespace {

QString decodeQueryValue(QString raw) {
    // Plus signs must go before percent decoding: "a+b%2Bc" becomes "a b+c", whereas the other
    // order would also turn the encoded plus into a blank.
    raw.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

}  // namespace

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> installConfigUrl(const QString& link) {
    if (hasControlCharacters(link)) {
        return std::nullopt;
    }
    const QUrl url(link);
    if (!url.isValid() || url.host() != QLatin1String("install-config")) {
        return std::nullopt;
    }
    // The query is split while still encoded, so an escaped "&" or "=" inside the value does not
    // cut it short.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = decodeQueryValue(equals < 0 ? pair : pair.left(equals));
        if (key == QLatin1String("url")) {
            // The first `url` key decides and later ones are ignored. A key without "=" gives an
            // empty text, which `handle` then drops for lack of a scheme.
            QString value = decodeQueryValue(equals < 0 ? QString() : pair.mid(equals + 1));
            // Checked again after decoding, since an escape such as %0A becomes a line break only
            // now.
            if (hasControlCharacters(value)) {
                return std::nullopt;
            }
            return value;
        }
    }
    return std::nullopt;
}

QString redactLink(const QString& link) {
    const qsizetype mark = link.indexOf(QLatin1Char('?'));
    if (mark < 0) {
        return link;
    }
    // Empty parts are kept, so joining restores the rest of the link exactly: "?url=abc&n=1"
    // becomes "?url=&n=1".
    QStringList parts = link.mid(mark + 1).split(QLatin1Char('&'));
    for (QString& part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // The key is decoded for the comparison just as in `installConfigUrl`, so "%75rl" is
        // redacted too.
        if (decodeQueryValue(equals < 0 ? part : part.left(equals)) == QLatin1String("url")) {
            part = part.left(equals < 0 ? part.size() : equals) + QLatin1Char('=');
        }
    }
    return link.left(mark + 1) + parts.join(QLatin1Char('&'));
}

QStringList linksFromArguments(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments) {
        const QString scheme = QUrl(argument).scheme().toLower();
        if (Protocol::schemes().contains(scheme) && !hasControlCharacters(argument)) {
            links.append(argument);
        }
    }
    return links;
}

LinkManager::LinkManager(QObject* parent) : QObject(parent) {}

void LinkManager::deliver(const QString& link) {
    if (hasControlCharacters(link)) {
        // Not logged: the characters would forge log lines.
        commonPrint().log(QStringLiteral("onAppLink: ignored a link with control characters"),
                          LogLevel::warning);
        return;
    }
    if (callback_) {
        handle(link);
    } else {
        pending_.append(link);
    }
}

void LinkManager::deliverAll(const QStringList& links) {
    for (const QString& link : links) {
        deliver(link);
    }
}

void LinkManager::initAppLinksListen(InstallConfigCallback callback) {
    commonPrint().log(QStringLiteral("initAppLinksListen"));
    destroy();
    callback_ = std::move(callback);
    // The list is emptied before the first callback runs, so a held link is not replayed by a
    // later listener.
    const QStringList held = std::exchange(pending_, {});
    for (const QString& link : held) {
        handle(link);
    }
}

// Held links stay, and links delivered from now on are held again until the next listener.
void LinkManager::destroy() { callback_ = nullptr; }

// Needs a callback in place; both callers see to that before calling.
void LinkManager::handle(const QString& link) {
    commonPrint().log(QStringLiteral("onAppLink: ") + redactLink(link));
    const std::optional<QString> address = installConfigUrl(link);
    if (!address) {
        return;
    }
    const QString scheme = QUrl(*address).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        commonPrint().log(
            QStringLiteral("onAppLink: ignored an install-config address that is not http or https"),
            LogLevel::warning);
        return;
    }
    callback_(*address);
}

}  // namespace brisel
