#pragma once

// The editing form of the cell grid: items wobble, carry a delete button and
// can be dragged to another place; while dragging, the others glide to the
// places they will take, and a dropped item springs into its slot before the
// new order is committed. Adding and deleting commit too; every commit emits
// `saved`. `EditableGridState` owns the committed list, the display order,
// the drag and settle state and the arithmetic; the view measures its items,
// animates what the state computes and reports the pointer.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace brisel {

namespace grid {

// The dragged item moved from position `from` to position `to`; the others
// shift by one towards the gap.
std::vector<int> moveInOrder(const std::vector<int>& order, int from, int to);

// One stretch of the free outline: up to `right` the grid is filled to `height`.
struct OutlineSegment {
    double right = 0;
    double height = 0;
    bool operator==(const OutlineSegment&) const = default;
};

// The lowest outline height where a run of segments (none higher beyond the
// tolerance) is at least `w` wide without crossing `gridWidth`; the
// left-most such run. (0, +inf) when nothing fits.
QPointF nextOffset(const std::vector<OutlineSegment>& outline, double w, double gridWidth);

// Places items of the given sizes, in display order, on the outline: the
// top-left of each.
std::vector<QPointF> previewPlaces(const std::vector<QSizeF>& sizesInOrder, QSizeF gridSize,
                                   double mainSpacing, double crossSpacing);

}  // namespace grid

class EditableGridState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The committed items (any values; each a map with "crossAxisCellCount"
    // and "mainAxisCellCount" for the grid). Assigned once at the start;
    // later assignments are ignored: the list changes only by editing.
    Q_PROPERTY(QVariantList items READ items WRITE setInitialItems NOTIFY itemsChanged)
    Q_PROPERTY(double mainAxisSpacing MEMBER mainSpacing_ NOTIFY spacingChanged)
    Q_PROPERTY(double crossAxisSpacing MEMBER crossSpacing_ NOTIFY spacingChanged)
    // What the owner reads as the current order.
    Q_PROPERTY(QVariantList snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(int length READ length NOTIFY itemsChanged)
    // Display position → child index.
    Q_PROPERTY(QVariantList order READ orderList NOTIFY orderChanged)
    // Per child index, the preview translation (QPointF).
    Q_PROPERTY(QVariantList translations READ translations NOTIFY translationsChanged)
    Q_PROPERTY(int dragIndex READ dragIndex NOTIFY dragChanged)
    Q_PROPERTY(int dragPosition READ dragPosition NOTIFY dragChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY dragChanged)
    Q_PROPERTY(QSizeF dragSize READ dragSize NOTIFY dragChanged)
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)
    Q_PROPERTY(QPointF settleFrom READ settleFrom NOTIFY settlingChanged)
    Q_PROPERTY(QPointF settleTo READ settleTo NOTIFY settlingChanged)
    // Durations in milliseconds: the glide of a preview, the spring of a
    // drop, the pause before a hover reorders.
    Q_PROPERTY(int previewMs READ previewMs CONSTANT)
    Q_PROPERTY(int settleMs READ settleMs CONSTANT)
    Q_PROPERTY(int hoverDelayMs MEMBER hoverDelayMs_ NOTIFY spacingChanged)
  public:
    explicit EditableGridState(QObject* parent = nullptr);
    ~EditableGridState() override;

    QVariantList items() const { return committed_; }
    void setInitialItems(const QVariantList& items);
    QVariantList snapshot() const;
    int length() const { return static_cast<int>(committed_.size()); }
    QVariantList orderList() const;
    const std::vector<int>& order() const { return order_; }
    QVariantList translations() const;
    int dragIndex() const { return dragIndex_; }
    int dragPosition() const { return dragPosition_; }
    bool dragging() const { return dragging_; }
    QSizeF dragSize() const { return dragSize_; }
    bool settling() const { return settling_; }
    QPointF settleFrom() const { return settleFrom_; }
    QPointF settleTo() const { return settleTo_; }
    int previewMs() const { return 420; }
    int settleMs() const;

    // Where each committed item is shown now (relative to the grid), and the
    // grid's size.
    Q_INVOKABLE void measure(const QVariantList& rects, QSizeF gridSize);
    Q_INVOKABLE void dragStarted(int index);
    // The pointer is over the grid at `point` (grid coordinates): entering
    // another item schedules its hover reorder.
    Q_INVOKABLE void dragMoved(QPointF point);
    // Released with the feedback's top-left at `topLeft` (grid coordinates).
    Q_INVOKABLE void dragEnded(QPointF topLeft);
    // The item's own shrink and fade has ended: take it out.
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void handleAdd(const QVariant& item);
    // Moves an item one place on (keyboard editing) and commits.
    Q_INVOKABLE void moveBy(int index, int delta);
    // The view goes away: nothing pending commits.
    Q_INVOKABLE void dispose();
    // The hover reorder onto the item at child index k (after the pause).
    void handleWill(int k);

  signals:
    void itemsChanged();
    void snapshotChanged();
    void orderChanged();
    void translationsChanged();
    void dragChanged();
    void settlingChanged();
    void spacingChanged();
    // After every commit (drop, add, delete).
    void saved();

  private:
    void commit(QVariantList items);
    void resetDrag();
    void runPreview(std::function<void()> done);
    int itemAt(QPointF point) const;
    // A hover reorder of this grid is pending.
    bool hovering() const { return dragging_ || dragIndex_ >= 0; }

    QVariantList committed_;
    QVariantList current_;
    std::optional<QVariantList> pending_;
    bool initialised_ = false;
    bool disposed_ = false;
    std::vector<int> order_;
    std::vector<QRectF> rects_;
    QSizeF gridSize_;
    std::vector<QPointF> translations_;
    double mainSpacing_ = 0;
    double crossSpacing_ = 0;
    int dragIndex_ = -1;
    int dragPosition_ = -1;
    bool dragging_ = false;
    QSizeF dragSize_;
    QPointF dragTarget_;
    int hovered_ = -1;
    int hoverDelayMs_ = 300;
    bool settling_ = false;
    QPointF settleFrom_;
    QPointF settleTo_;
    QTimer previewTimer_;
    QTimer settleTimer_;
    std::function<void()> previewDone_;
};

}  // namespace brisel
