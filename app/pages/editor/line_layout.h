#pragma once

// The code editor's layout for large texts: no wrapping and one font, so
// every shown line has the same height and a block's place follows from its
// number and the folded blocks before it. Nothing is laid out up front; a
// block is shaped when it is first asked for (its bounding rectangle, a hit,
// a draw), which is Qt's own contract for lazy layouts (a cursor moving up
// or down asks for the bounding rectangle before it reads the block's
// lines).
//
// A Qt Quick TextEdit rebuilds its drawing by walking the blocks from the
// first changed one and asks for the bounding rectangle of each block before
// the part that shows (and, scrolling back, of many after it); shaping all
// of those would undo the point. While the window it sits in synchronises
// with its render thread, only blocks near the part the text draws (its
// viewport) are shaped when asked, and any block asked for twice in a row
// (the walk asks again just before it reads the lines of a block it draws);
// that part is shaped before the walk starts (the walk reads a block's lines
// before it asks for the block's rectangle when the block shares a drawing
// with the one above).
//
//   auto* layout = new LineLayout(&document);   // owned by the document
//   document.setDocumentLayout(layout);
//   layout->followItem(textItem);               // the TextEdit showing it

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QTextBlock>

#include <atomic>
#include <utility>
#include <vector>

namespace brisel {

class LineLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
  public:
    // Documents of more lines than this take this layout; smaller ones keep
    // Qt's, which lays the whole text out at once.
    static constexpr int kMinimumLines = 3000;

    explicit LineLayout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    qreal lineHeight() const { return lineHeight_; }
    // The widest line: the widest shaped one, or the longest block in the
    // font's advance when that is wider (lines not shaped yet).
    qreal widestLine() const;
    // Whether `block` has lines that match its text.
    static bool isShaped(const QTextBlock& block);
    // Shapes the blocks whose lines fall between `top` and `bottom` (in the
    // document's coordinates).
    void shapeBetween(qreal top, qreal bottom);
    // The text item that shows the document: its visible part bounds what
    // its scene-graph walk shapes.
    void followItem(QQuickItem* item);

  protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

  private:
    void measureFont();
    void rescan();
    void scanHidden();
    // The row of a block (its place among the shown blocks) and back.
    int rowOf(int blockNumber) const;
    int blockAtRow(int row) const;
    // Whether the table holds `blockNumber` as hidden.
    bool isHidden(int blockNumber) const;
    int rowCount() const;
    qreal topOf(int row) const { return margin_ + row * lineHeight_; }
    void shape(const QTextBlock& block, qreal top) const;
    void watchWindow(QQuickWindow* window);
    void beforeSync();

    QFont font_;
    qreal lineHeight_ = 16;
    qreal advance_ = 8;
    qreal margin_ = 0;
    int blockCount_ = 1;
    // Hidden (folded) blocks as ranges of block numbers, in order, and the
    // count of hidden blocks before each range.
    std::vector<std::pair<int, int>> hidden_;
    std::vector<int> hiddenBefore_;
    int longestBlock_ = 0;
    mutable qreal widestShaped_ = 0;
    qreal lastWidth_ = -1;
    qreal lastHeight_ = -1;

    QPointer<QQuickItem> item_;
    QMetaObject::Connection beforeSync_;
    QMetaObject::Connection afterSync_;
    // Set while the item's window synchronises its drawing: asks for
    // blocks above `shapeFrom_` or below `shapeTo_` then only place them.
    std::atomic<bool> syncing_{false};
    qreal shapeFrom_ = 0;
    qreal shapeTo_ = 0;
    // The block asked for last while synchronising.
    mutable int lastAsked_ = -1;
};

}  // namespace brisel
