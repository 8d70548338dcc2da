/*
 * Replaces each address in a free text by an origin rebuilt from its parsed parts: `redactUrls`
 * copies the text between matches, with `from` marking the first character not yet copied, and
 * `originOf` rebuilds the match.
 */
#include "app/state/safe_text.h"

#include <QRegularExpression>
#include <QUrl>

namespace brisel {
namespace {

QString originOf(const QString& scheme, const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    QString host = url.isValid() ? url.host(QUrl::FullyEncoded) : QString();
    // An address that does not parse or has no host leaves just its scheme, so its raw text is not
    // echoed.
    if (host.isEmpty()) {
        return scheme + QStringLiteral("://");
    }
    // QUrl gives an IPv6 host without brackets, and its colons would run into the port's.
    if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    const QString lower = scheme.toLower();
    int defaultPort = -1;
    if (lower == QLatin1String("https") || lower == QLatin1String("wss")) {
        defaultPort = 443;
    } else if (lower == QLatin1String("http") || lower == QLatin1String("ws")) {
        defaultPort = 80;
    }
    const int port = url.port(defaultPort);
    QString out = scheme + QStringLiteral("://") + host;
    if (port >= 0) {
        out += QLatin1Char(':') + QString::number(port);
    }
    return out;
}

}  // namespace

QString redactUrls(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*)://[^\s"'<>]*)"));
    QString out;
    qsizetype from = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += text.mid(from, match.capturedStart() - from);
        // Closing punctuation after an address belongs to the sentence.
        QString address = match.captured(0);
        qsizetype end = match.capturedEnd();
        // Moving `end` back returns the cut characters to the text: after an address ending in
        // `).` the next copy starts at the `)`.
        while (!address.isEmpty() && QStringLiteral(").,;:!?").contains(address.back())) {
            address.chop(1);
            --end;
        }
        out += originOf(match.captured(1), address);
        from = end;
    }
    out += text.mid(from);
    return out;
}

}  // namespace brisel
