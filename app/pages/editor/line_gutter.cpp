/*
 * Draws line numbers and fold arrows beside the editor's text and folds a line when its arrow is
 * pressed. visibleLines() asks the document's layout which blocks lie in a vertical range, and
 * both paint() and mousePressEvent() use it, so what is drawn and what reacts agree. The two
 * convert between item and document coordinates with contentY_ and textTop_, which must follow the
 * view's scrolling. Setters request a repaint, and those that affect the width also announce it.
 */
#include "app/pages/editor/line_gutter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>

#include <algorithm>

namespace brisel {

LineGutter::LineGutter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
}

void LineGutter::setDocument(CodeDocument* document) {
    if (document_ == document) return;
    if (document_) disconnect(document_, nullptr, this, nullptr);
    document_ = document;
    if (document_) {
        connect(document_, &CodeDocument::revisionChanged, this, [this] {
            // At least two digits are reserved, so the width holds still up to 99 lines and grows
            // at 100. The signal is sent only when the digit count changes, which spares the page
            // a new layout on each edit.
            const int digits = std::max(2, static_cast<int>(QString::number(document_->lineCount()).size()));
            if (digits != digits_) {
                digits_ = digits;
                emit neededWidthChanged();
            }
            update();
        });
    }
    emit documentChanged();
    update();
}

void LineGutter::setContentY(qreal y) {
    if (qFuzzyCompare(y, contentY_)) return;
    contentY_ = y;
    emit geometryInputChanged();
    update();
}

void LineGutter::setTextTop(qreal y) {
    if (qFuzzyCompare(y, textTop_)) return;
    textTop_ = y;
    emit geometryInputChanged();
    update();
}

void LineGutter::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    emit lookChanged();
    // The width is measured in this font, so a new font changes it even with the same number of
    // digits.
    emit neededWidthChanged();
    update();
}

void LineGutter::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit lookChanged();
    update();
}

void LineGutter::setMarkerColor(const QColor& color) {
    if (color == markerColor_) return;
    markerColor_ = color;
    emit lookChanged();
    update();
}

// Measures a row of nines as long as the largest line number, so the width depends on the digit
// count and not on the number itself.
qreal LineGutter::neededWidth() const {
    const QFontMetricsF metrics(font_);
    return metrics.horizontalAdvance(QString(digits_, QLatin1Char('9'))) + 12 + kMarkerWidth;
}

// Takes and returns document coordinates. Lines that only touch the range at an edge are included,
// so one point on the border of two lines can return both.
std::vector<LineGutter::VisibleLine> LineGutter::visibleLines(qreal from, qreal to) const {
    std::vector<VisibleLine> lines;
    QTextDocument* doc = document_ ? document_->document() : nullptr;
    if (!doc) return lines;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // Clamped twice: the range can start above the text, and hitTest() can answer -1, which is no
    // position to look up.
    const int position = std::max(0, layout->hitTest(QPointF(0, std::max<qreal>(0, from)), Qt::FuzzyHit));
    QTextBlock block = doc->findBlock(position);
    if (!block.isValid()) block = doc->begin();
    // The hit may land inside a line that starts above `from`.
    while (block.previous().isValid() && layout->blockBoundingRect(block).top() > from)
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        // Hidden blocks get no row, so the numbers skip them: block numbers still count the whole
        // document.
        if (!block.isVisible()) continue;
        const QRectF rect = layout->blockBoundingRect(block);
        // Blocks follow each other downwards, so the first one below the range ends the walk.
        if (rect.top() > to) break;
        if (rect.bottom() < from) continue;
        lines.push_back({block.blockNumber(), rect.top(), rect.height()});
    }
    return lines;
}

void LineGutter::paint(QPainter* painter) {
    paintedLines_.clear();
    if (!document_) return;
    // The document's y at the item's top edge. With contentY_ 500 and textTop_ 8 this is 492, and
    // a line whose top is 500 is drawn at 8.
    const qreal from = contentY_ - textTop_;
    const std::vector<VisibleLine> lines = visibleLines(from, from + height());
    const QFontMetricsF metrics(font_);
    painter->setFont(font_);
    const qreal numbersWidth = width() - kMarkerWidth - 4;
    for (const VisibleLine& line : lines) {
        const qreal top = line.top - from;
        // The first line of a wrapped block carries the number.
        const qreal lineHeight = std::min(line.height, metrics.height());
        painter->setPen(color_);
        painter->drawText(QRectF(0, top, numbersWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                          QString::number(line.block + 1));
        paintedLines_.append(line.block + 1);
        if (document_->canFold(line.block)) {
            const qreal cx = width() - kMarkerWidth / 2;
            const qreal cy = top + lineHeight / 2;
            // The arrow shrinks with small fonts: a line height of 20 gives 4, one of 12 gives 3.
            const qreal r = std::min<qreal>(4, lineHeight / 4);
            QPainterPath arrow;
            // A folded line's arrow points right, an open one's points down.
            if (document_->isFolded(line.block)) {
                arrow.moveTo(cx - r / 2, cy - r);
                arrow.lineTo(cx + r / 2 + 1, cy);
                arrow.lineTo(cx - r / 2, cy + r);
            } else {
                arrow.moveTo(cx - r, cy - r / 2);
                arrow.lineTo(cx, cy + r / 2 + 1);
                arrow.lineTo(cx + r, cy - r / 2);
            }
            painter->setPen(QPen(markerColor_, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(arrow);
        }
    }
    emit painted();
}

void LineGutter::mousePressEvent(QMouseEvent* event) {
    // Only the marker strip at the right edge, 4 wider than kMarkerWidth, takes the press.
    // Ignoring it elsewhere lets it go on to the items beneath.
    if (!document_ || event->position().x() < width() - kMarkerWidth - 4) {
        event->ignore();
        return;
    }
    // The reverse of the shift in paint(): an item y of 8 with contentY_ 500 and textTop_ 8 is 500
    // in the document.
    const qreal y = event->position().y() + contentY_ - textTop_;
    for (const VisibleLine& line : visibleLines(y, y)) {
        // The full height of a wrapped block counts, not just the row with the arrow. Of two lines
        // sharing the pressed border, the first that can fold is toggled.
        if (y >= line.top && y <= line.top + line.height && document_->canFold(line.block)) {
            document_->toggleFold(line.block);
            event->accept();
            return;
        }
    }
    event->ignore();
}

}  // namespace brisel
