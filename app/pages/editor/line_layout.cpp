#include "app/pages/editor/line_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace brisel {

namespace {

// Wide enough for any line: the text never wraps.
constexpr qreal kUnbounded = 1e6;
// Blocks that one drawing of a Qt Quick TextEdit takes at most past the
// first one (it breaks its drawings after a few hundred characters, and a
// block has at least one, its separator), with room to spare.
constexpr int kDrawingReach = 1000;

}  // namespace

LineLayout::LineLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) { measureFont(); }

void LineLayout::measureFont() {
    QTextDocument* doc = document();
    font_ = doc->defaultFont();
    margin_ = doc->documentMargin();
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    QTextLayout probe(QStringLiteral("0000000000"), font_);
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(kUnbounded);
    probe.endLayout();
    lineHeight_ = std::max<qreal>(1, line.height());
    advance_ = line.naturalTextWidth() / 10;
}

bool LineLayout::isShaped(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    const int lines = layout ? layout->lineCount() : 0;
    if (lines == 0) return false;
    // Lines left from an earlier text of the block do not cover it.
    const QTextLine last = layout->lineAt(lines - 1);
    return last.textStart() + last.textLength() == block.length() - 1;
}

void LineLayout::shape(const QTextBlock& block, qreal top) const {
    QTextLayout* layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(kUnbounded);
        line.setPosition(QPointF(0, y));
        y += lineHeight_;
        widestShaped_ = std::max(widestShaped_, line.naturalTextWidth());
    }
    layout->endLayout();
    layout->setPosition(QPointF(margin_, top));
}

int LineLayout::rowOf(int blockNumber) const {
    // The hidden ranges that start before the block.
    const auto after =
        std::upper_bound(hidden_.begin(), hidden_.end(), blockNumber - 1,
                         [](int n, const std::pair<int, int>& range) { return n < range.first; });
    if (after == hidden_.begin()) return blockNumber;
    const std::size_t i = static_cast<std::size_t>(after - hidden_.begin()) - 1;
    const auto& [first, last] = hidden_[i];
    const int before = hiddenBefore_[i] + std::min(last, blockNumber - 1) - first + 1;
    return blockNumber - before;
}

bool LineLayout::isHidden(int blockNumber) const {
    const auto after =
        std::upper_bound(hidden_.begin(), hidden_.end(), blockNumber,
                         [](int n, const std::pair<int, int>& range) { return n < range.first; });
    return after != hidden_.begin() && std::prev(after)->second >= blockNumber;
}

int LineLayout::blockAtRow(int row) const {
    int number = row;
    for (const auto& [first, last] : hidden_) {
        if (first > number) break;
        number += last - first + 1;
    }
    return number;
}

int LineLayout::rowCount() const {
    const int hidden =
        hidden_.empty() ? 0 : hiddenBefore_.back() + hidden_.back().second - hidden_.back().first + 1;
    return std::max(0, blockCount_ - hidden);
}

qreal LineLayout::widestLine() const {
    return std::max(widestShaped_, static_cast<qreal>(longestBlock_) * advance_);
}

QSizeF LineLayout::documentSize() const {
    return {widestLine() + 2 * margin_, rowCount() * lineHeight_ + 2 * margin_};
}

QRectF LineLayout::frameBoundingRect(QTextFrame* frame) const {
    if (frame != document()->rootFrame()) return {};
    return {QPointF(0, 0), documentSize()};
}

QRectF LineLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid() || block.document() != document()) return {};
    const qreal top = topOf(rowOf(block.blockNumber()));
    // The walk asks once to place a block's drawing and once more, right
    // after, when it takes the block's lines into that drawing: a block
    // asked twice in a row is drawn, wherever it lies.
    const bool syncing = syncing_.load(std::memory_order_relaxed);
    const bool drawn = syncing && lastAsked_ == block.blockNumber();
    lastAsked_ = syncing ? block.blockNumber() : -1;
    if (!block.isVisible()) return {margin_, top, 0, 0};
    QTextLayout* layout = block.layout();
    if (!isShaped(block)) {
        // Away from the part a synchronising view shows: placed, not shaped
        // (its walk asks for every block before that part).
        if (syncing && !drawn && (top + lineHeight_ < shapeFrom_ || top > shapeTo_)) {
            return {margin_, top, widestLine(), lineHeight_};
        }
        shape(block, top);
    } else if (layout->position().y() != top || layout->position().x() != margin_) {
        // Lines above were added, removed, folded or unfolded.
        layout->setPosition(QPointF(margin_, top));
    }
    return {margin_, top, widestLine(), lineHeight_ * std::max(1, layout->lineCount())};
}

int LineLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    const int rows = rowCount();
    if (rows == 0) return -1;
    const qreal y = point.y() - margin_;
    int row = static_cast<int>(std::floor(y / lineHeight_));
    if (row < 0 || row >= rows) {
        if (accuracy == Qt::ExactHit) return -1;
        row = std::clamp(row, 0, rows - 1);
    }
    const QTextBlock block = document()->findBlockByNumber(blockAtRow(row));
    if (!block.isValid()) return -1;
    blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (layout->lineCount() == 0) return block.position();
    const QTextLine line = layout->lineAt(0);
    const qreal x = point.x() - layout->position().x();
    if (accuracy == Qt::ExactHit && (x < line.x() || x > line.x() + line.naturalTextWidth())) return -1;
    return block.position() + line.xToCursor(x);
}

void LineLayout::draw(QPainter* painter, const PaintContext& context) {
    const int rows = rowCount();
    if (rows == 0) return;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    const int first =
        std::clamp(static_cast<int>(std::floor((clip.top() - margin_) / lineHeight_)), 0, rows - 1);
    const int last =
        std::clamp(static_cast<int>(std::floor((clip.bottom() - margin_) / lineHeight_)), 0, rows - 1);
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    int row = first;
    for (QTextBlock block = document()->findBlockByNumber(blockAtRow(first)); block.isValid() && row <= last;
         block = block.next()) {
        if (!block.isVisible()) continue;
        blockBoundingRect(block);
        block.layout()->draw(painter, QPointF(0, 0));
        ++row;
    }
    painter->restore();
}

void LineLayout::shapeBetween(qreal top, qreal bottom) {
    const int rows = rowCount();
    if (rows == 0 || bottom < top) return;
    const int first = std::clamp(static_cast<int>(std::floor((top - margin_) / lineHeight_)), 0, rows - 1);
    const int last = std::clamp(static_cast<int>(std::floor((bottom - margin_) / lineHeight_)), 0, rows - 1);
    int row = first;
    for (QTextBlock block = document()->findBlockByNumber(blockAtRow(first)); block.isValid() && row <= last;
         block = block.next()) {
        if (!block.isVisible()) continue;
        const qreal y = topOf(row);
        if (!isShaped(block)) {
            shape(block, y);
        } else if (block.layout()->position().y() != y) {
            block.layout()->setPosition(QPointF(margin_, y));
        }
        ++row;
    }
}

void LineLayout::followItem(QQuickItem* item) {
    if (item_ == item) return;
    if (item_) disconnect(item_, nullptr, this, nullptr);
    item_ = item;
    if (item_) connect(item_, &QQuickItem::windowChanged, this, &LineLayout::watchWindow);
    watchWindow(item_ ? item_->window() : nullptr);
}

void LineLayout::watchWindow(QQuickWindow* window) {
    disconnect(beforeSync_);
    disconnect(afterSync_);
    syncing_ = false;
    if (!window) return;
    // The scene-graph walk runs between these two, on the render thread
    // while the item's thread waits.
    beforeSync_ = connect(
        window, &QQuickWindow::beforeSynchronizing, this, [this] { beforeSync(); }, Qt::DirectConnection);
    afterSync_ = connect(
        window, &QQuickWindow::afterSynchronizing, this, [this] { syncing_ = false; }, Qt::DirectConnection);
}

void LineLayout::beforeSync() {
    if (!item_ || !(item_->flags() & QQuickItem::ItemObservesViewport)) {
        syncing_ = false;
        return;
    }
    // The part the item draws (its viewport's report, which may reach past
    // what shows) in the document's coordinates, with a line above and below.
    const QRectF clip = item_->clipRect();
    const qreal offset = item_->property("topPadding").toReal();
    shapeFrom_ = clip.top() - offset - lineHeight_;
    shapeBetween(shapeFrom_, clip.bottom() - offset + lineHeight_);
    // The walk goes on past that part: a drawing it started there takes the
    // next blocks up to a few hundred characters, whether they show or not;
    // those are shaped when asked, the ones after only placed.
    shapeTo_ = clip.bottom() - offset + lineHeight_ + kDrawingReach * lineHeight_;
    lastAsked_ = -1;
    syncing_ = true;
}

void LineLayout::scanHidden() {
    hidden_.clear();
    hiddenBefore_.clear();
    int count = 0;
    int number = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++number) {
        if (block.isVisible()) continue;
        if (!hidden_.empty() && hidden_.back().second == number - 1) {
            hidden_.back().second = number;
        } else {
            if (!hidden_.empty()) count += hidden_.back().second - hidden_.back().first + 1;
            hidden_.emplace_back(number, number);
            hiddenBefore_.push_back(count);
        }
    }
}

void LineLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* doc = document();
    const int oldCount = blockCount_;
    blockCount_ = doc->blockCount();
    bool all = from <= 0 && from + charsAdded >= doc->characterCount() - 1;
    if (doc->defaultFont() != font_ || doc->documentMargin() != margin_) {
        measureFont();
        // Every line takes the new font.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            block.layout()->clearLayout();
        widestShaped_ = 0;
        all = true;
    }
    // The widest shaped line stays: the width only ever grows (a view that
    // narrows on deletions would jump sideways).
    if (all) longestBlock_ = 0;
    const QTextBlock first = all ? doc->begin() : doc->findBlock(std::max(0, from));
    QTextBlock last = doc->findBlock(std::max(0, from) + charsAdded);
    if (!last.isValid()) last = doc->lastBlock();
    // Blocks shown or hidden other than the table says: a fold changed.
    const bool sameBlocks = !all && charsRemoved == charsAdded && oldCount == blockCount_;
    bool visibilityChanged = false;
    int changedBlocks = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        longestBlock_ = std::max(longestBlock_, block.length() - 1);
        if (!visibilityChanged) {
            const bool known = sameBlocks ? isHidden(block.blockNumber()) : false;
            visibilityChanged = block.isVisible() == known;
        }
        ++changedBlocks;
        if (block == last) break;
    }
    // Lines added or removed move the folded ranges after them.
    if (all || visibilityChanged || (!sameBlocks && !hidden_.empty())) scanHidden();

    // Only the look or the visibility of these blocks changed (highlighting,
    // folding): a view keeps its drawing of the others. A block never shaped
    // was never drawn, unless its visibility changed.
    if (sameBlocks) {
        int n = 0;
        for (QTextBlock block = first; block.isValid() && n < changedBlocks; block = block.next(), ++n)
            if (visibilityChanged || isShaped(block)) emit updateBlock(block);
    }
    const QSizeF size = documentSize();
    if (size.width() != lastWidth_ || size.height() != lastHeight_) {
        lastWidth_ = size.width();
        lastHeight_ = size.height();
        emit documentSizeChanged(size);
    }
    // The place of the first changed block, without shaping it.
    emit update(QRectF(0, first.isValid() ? topOf(rowOf(first.blockNumber())) : 0, kUnbounded, kUnbounded));
}

}  // namespace brisel
