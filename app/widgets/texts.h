#pragma once

// Text helpers of the views: emoji spans (drawn in the emoji family) and
// the recolouring of the empty-state pictures.

#include "app/color/color_scheme.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brisel {

struct TextSpan {
    QString text;
    bool emoji = false;
    bool operator==(const TextSpan&) const = default;
};

// The text cut into runs of plain text and emoji (pictographs with their
// modifiers and joiner sequences, keycaps, and regional-indicator pairs).
// An empty text gives no span.
std::vector<TextSpan> emojiSpans(const QString& text);
// Whether the text holds an emoji.
bool hasEmoji(const QString& text);
// The spans as rich text: plain runs escaped, emoji runs in `family`.
QString emojiRichText(const QString& text, const QString& family = QStringLiteral("Twemoji"));

// The colour's 32-bit ARGB value in lower-case hex, padded to eight digits,
// without the alpha pair: "ffffff" for opaque white, "0000ff" for blue at
// any alpha.
QString colorToHex(const QColor& color);
// The four colour codes of an empty-state picture replaced, in order and
// case-sensitively, by the scheme's colours.
QString recolorEmptyStateSvg(const QString& svg, const color::ColorScheme& scheme);

class TextTools : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE QString emojiRichText(const QString& text) const { return brisel::emojiRichText(text); }
    Q_INVOKABLE bool hasEmoji(const QString& text) const { return brisel::hasEmoji(text); }
    // [{text, emoji}] for tests and tools.
    Q_INVOKABLE QVariantList emojiSpans(const QString& text) const;
};

}  // namespace brisel
