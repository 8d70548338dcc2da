#include "app/widgets/texts.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>

namespace brisel {

namespace {

// One emoji: a regional-indicator pair; a keycap; or a pictograph with its
// variation selector, skin tone and tag modifiers, joined to further
// pictographs by zero-width joiners.
const QRegularExpression& emojiPattern() {
    // Compiled once per thread: cards and tabs ask for every name they show.
    thread_local const QRegularExpression pattern(QStringLiteral(
        "(?:[\\x{1F1E6}-\\x{1F1FF}]{2})"
        "|(?:[0-9#*]\\x{FE0F}?\\x{20E3})"
        "|(?:\\p{Extended_Pictographic}[\\x{FE0E}\\x{FE0F}]?[\\x{1F3FB}-\\x{1F3FF}]?[\\x{E0020}-\\x{E007F}]*"
        "(?:\\x{200D}\\p{Extended_Pictographic}[\\x{FE0E}\\x{FE0F}]?[\\x{1F3FB}-\\x{1F3FF}]?)*)"));
    return pattern;
}

// No emoji can start below the first pictograph (U+00A9) except a keycap,
// whose mark U+20E3 lies above it: text wholly below U+00A9 has none.
bool mayHoldEmoji(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xA9; });
}

}  // namespace

std::vector<TextSpan> emojiSpans(const QString& text) {
    std::vector<TextSpan> spans;
    qsizetype at = 0;
    if (!mayHoldEmoji(text)) {
        if (!text.isEmpty()) spans.push_back({text, false});
        return spans;
    }
    auto it = emojiPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at) spans.push_back({text.mid(at, m.capturedStart() - at), false});
        spans.push_back({m.captured(), true});
        at = m.capturedEnd();
    }
    if (at < text.size()) spans.push_back({text.mid(at), false});
    return spans;
}

QString emojiRichText(const QString& text, const QString& family) {
    QString out;
    for (const TextSpan& s : emojiSpans(text)) {
        QString escaped = s.text.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        if (s.emoji) {
            out += QStringLiteral("<span style=\"font-family:'%1'\">%2</span>").arg(family, escaped);
        } else {
            out += escaped;
        }
    }
    return out;
}

bool hasEmoji(const QString& text) { return mayHoldEmoji(text) && emojiPattern().match(text).hasMatch(); }

QVariantList TextTools::emojiSpans(const QString& text) const {
    QVariantList list;
    for (const TextSpan& s : brisel::emojiSpans(text)) {
        list.append(QVariantMap{{QStringLiteral("text"), s.text}, {QStringLiteral("emoji"), s.emoji}});
    }
    return list;
}

QString colorToHex(const QColor& color) {
    return QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).mid(2);
}

QString recolorEmptyStateSvg(const QString& svg, const color::ColorScheme& s) {
    const QColor secondary = s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary;
    const QColor outline = s.outlineVariant.isValid() ? s.outlineVariant : s.onBackground;
    QString out = svg;
    out.replace(QStringLiteral("#E8DEF8"), QLatin1Char('#') + colorToHex(secondary), Qt::CaseSensitive);
    out.replace(QStringLiteral("#6750A4"), QLatin1Char('#') + colorToHex(s.primary), Qt::CaseSensitive);
    out.replace(QStringLiteral("#FDF7FF"), QLatin1Char('#') + colorToHex(s.surface), Qt::CaseSensitive);
    out.replace(QStringLiteral("#C4C7C5"), QLatin1Char('#') + colorToHex(outline), Qt::CaseSensitive);
    return out;
}

}  // namespace brisel
