/*
 * Rewrites announcement HTML with regular expressions and wraps it in a complete document for a
 * rich-text view. document() runs sanitizeHtml() and then stripRemoteContent() on the
 * announcement, and puts the rules of styleMap() in front as a style element. linkTarget() stands
 * apart and decides which address a link in that text may open. The only data kept between calls
 * are constant patterns and the constant style table, each built on first use.
 */
#include "app/custom/center/rules/notice_html.h"

#include <QRegularExpression>

namespace brisel::notice {

namespace {

// The dot has to match line breaks too, or a script or style block spread over several lines would
// not be found. The Unicode option lets \s match white space beyond ASCII.
QRegularExpression pattern(const char* text) {
    return QRegularExpression(QString::fromUtf8(text), QRegularExpression::CaseInsensitiveOption |
                                                           QRegularExpression::UseUnicodePropertiesOption |
                                                           QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

QString sanitizeHtml(const QString& html) {
    static const QRegularExpression namedAnchor = pattern(R"(<a[^>]*name="[^"]*"[^>]*>\s*</a>)");
    static const QRegularExpression headerLink =
        pattern(R"(<span[^>]*class="[^"]*header-link[^"]*"[^>]*>\s*</span>)");
    static const QRegularExpression emptyParagraph = pattern(R"(<p>(?:\s|&nbsp;|<br\s*/?>)*</p>)");
    // Three or more breaks, with or without white space between them, shrink to two; one or two
    // are left as they are.
    static const QRegularExpression breakRun = pattern(R"((<br\s*/?>\s*){3,})");
    QString out = html;
    // The order matters. Removing an anchor can leave its paragraph empty, as in <p><a
    // name="x"></a></p>, and the paragraph step then takes it. Removing a paragraph can bring
    // breaks together, so runs are shortened last.
    out.replace(namedAnchor, QString());
    out.replace(headerLink, QString());
    out.replace(emptyParagraph, QString());
    out.replace(breakRun, QStringLiteral("<br><br>"));
    return out;
}

QString stripRemoteContent(const QString& html) {
    // The back reference ties the closing tag to the name that opened the block, and the lazy
    // match ends at the first such closing tag, so text between two separate blocks survives.
    static const QRegularExpression withContent =
        pattern(R"(<(script|style|iframe|object|embed)\b[^>]*>.*?</\1\s*>)");
    static const QRegularExpression single =
        pattern(R"(</?(img|script|style|iframe|object|embed|link|meta|base|source|video|audio)\b[^>]*>)");
    static const QRegularExpression background = pattern(R"(\sbackground\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))");
    // The whole style attribute goes when it names a url(...), including its other declarations;
    // style attributes without one stay.
    static const QRegularExpression urlStyle =
        pattern(R"(\sstyle\s*=\s*("[^"]*url\s*\([^"]*"|'[^']*url\s*\([^']*'))");
    QString out = html;
    // Whole blocks must go before single tags. The other way round, the tags would vanish first
    // and the script or style text between them would remain as visible text. The second step then
    // picks up tags that had no matching partner.
    out.replace(withContent, QString());
    out.replace(single, QString());
    out.replace(background, QString());
    out.replace(urlStyle, QString());
    return out;
}

const std::vector<std::pair<QString, QString>>& styleMap() {
    static const std::vector<std::pair<QString, QString>> map = {
        {QStringLiteral("body"),
         QStringLiteral("margin: 0; padding: 0; color: #333333; font-size: 14px; font-weight: bold; "
                        "line-height: 140%")},
        {QStringLiteral("p"), QStringLiteral("margin-top: 0; margin-bottom: 6px")},
        {QStringLiteral("h1"),
         QStringLiteral("font-size: 20px; font-weight: bold; margin-top: 6px; margin-bottom: 6px")},
        {QStringLiteral("h2"),
         QStringLiteral("font-size: 18px; font-weight: bold; margin-top: 6px; margin-bottom: 6px")},
        {QStringLiteral("h3"),
         QStringLiteral("font-size: 16px; font-weight: bold; margin-top: 4px; margin-bottom: 4px")},
        {QStringLiteral("h4"),
         QStringLiteral("font-size: 15px; font-weight: bold; margin-top: 4px; margin-bottom: 4px")},
        {QStringLiteral("h5"),
         QStringLiteral("font-size: 14px; font-weight: bold; margin-top: 4px; margin-bottom: 4px")},
        {QStringLiteral("h6"),
         QStringLiteral("font-size: 13px; font-weight: bold; margin-top: 4px; margin-bottom: 4px")},
        {QStringLiteral("ul"),
         QStringLiteral("margin-left: 12px; margin-bottom: 12px; padding: 0; -qt-list-indent: 0")},
        {QStringLiteral("ol"),
         QStringLiteral("margin-left: 12px; margin-bottom: 12px; padding: 0; -qt-list-indent: 0")},
        {QStringLiteral("li"), QStringLiteral("margin-bottom: 4px")},
        {QStringLiteral("a"), QStringLiteral("color: #FFB700; text-decoration: underline")},
        {QStringLiteral("hr"), QStringLiteral("margin-top: 6px; margin-bottom: 6px")},
    };
    return map;
}

QString styleSheet() {
    QString css;
    // Rules are written in table order, one per line, such as "li { margin-bottom: 4px }".
    for (const auto& [tag, declarations] : styleMap()) {
        css += tag + QStringLiteral(" { ") + declarations + QStringLiteral(" }\n");
    }
    return css;
}

QString document(const QString& announce) {
    const QString body = announce.isEmpty() ? placeholderHtml() : stripRemoteContent(sanitizeHtml(announce));
    // The style sheet is added after cleaning, because stripRemoteContent() would remove this
    // style element as well.
    return QStringLiteral("<html><head><style type=\"text/css\">") + styleSheet() +
           QStringLiteral("</style></head><body>") + body + QStringLiteral("</body></html>");
}

std::optional<QUrl> linkTarget(const QString& link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    // The host test refuses an address that has the right scheme but names no server. Relative
    // links already fail above, since their scheme is empty.
    if (url.host().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace brisel::notice
