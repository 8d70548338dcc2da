#pragma once

// `CellGrid` lays its children out on a square cell raster (see
// cell_layout.h); each child says its cell counts through the attached
// `GridItem` (`GridItem.crossAxisCellCount`, `GridItem.mainAxisCellCount`,
// 0 for its own height). The grid relays out in its polish step, and only
// when a value that counts has changed.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class GridItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached")
    QML_ATTACHED(GridItem)
    Q_PROPERTY(int crossAxisCellCount READ crossAxisCellCount WRITE setCrossAxisCellCount NOTIFY changed)
    // 0: the child keeps its own height.
    Q_PROPERTY(int mainAxisCellCount READ mainAxisCellCount WRITE setMainAxisCellCount NOTIFY changed)
  public:
    explicit GridItem(QObject* owner);
    static GridItem* qmlAttachedProperties(QObject* owner);

    int crossAxisCellCount() const { return cross_; }
    void setCrossAxisCellCount(int n);
    int mainAxisCellCount() const { return main_; }
    void setMainAxisCellCount(int n);

  signals:
    void changed();

  private:
    int cross_ = 1;
    int main_ = 0;
};

class CellGrid : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int crossAxisCount READ crossAxisCount WRITE setCrossAxisCount NOTIFY crossAxisCountChanged)
    Q_PROPERTY(
        double mainAxisSpacing READ mainAxisSpacing WRITE setMainAxisSpacing NOTIFY mainAxisSpacingChanged)
    Q_PROPERTY(double crossAxisSpacing READ crossAxisSpacing WRITE setCrossAxisSpacing NOTIFY
                   crossAxisSpacingChanged)
    // One cell's side including its gap, after the last layout.
    Q_PROPERTY(double cellExtent READ cellExtent NOTIFY laidOut)
    // Layouts run so far.
    Q_PROPERTY(int layoutCount READ layoutCount NOTIFY laidOut)
  public:
    explicit CellGrid(QQuickItem* parent = nullptr);

    int crossAxisCount() const { return columns_; }
    void setCrossAxisCount(int n);
    double mainAxisSpacing() const { return mainSpacing_; }
    void setMainAxisSpacing(double v);
    double crossAxisSpacing() const { return crossSpacing_; }
    void setCrossAxisSpacing(double v);
    double cellExtent() const { return extent_; }
    int layoutCount() const { return layoutCount_; }

    // Lays out now when a layout is pending (the polish; tests without a
    // window call it themselves).
    Q_INVOKABLE void layoutNow();
    void requestLayout();

  signals:
    void crossAxisCountChanged();
    void mainAxisSpacingChanged();
    void crossAxisSpacingChanged();
    void laidOut();

  protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& next, const QRectF& old) override;

  private:
    void watch(QQuickItem* child);
    void layout();

    int columns_ = 1;
    double mainSpacing_ = 0;
    double crossSpacing_ = 0;
    double extent_ = 0;
    int layoutCount_ = 0;
    bool pending_ = false;
    bool laying_ = false;
    bool warned_ = false;
};

}  // namespace brisel
