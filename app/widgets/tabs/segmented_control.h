#pragma once

// The sliding segmented tab bar: equal segments with 1-pixel gaps between
// them, a thumb behind the highlighted segment, and the rules of taps and
// thumb drags. The owner stores the choice (`valueChosen`) and gives it back
// as `groupValue`; the control never changes it itself.

#include <QColor>
#include <QEasingCurve>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>
#include <vector>

namespace brisel {

inline constexpr double kSegmentGap = 1;
inline constexpr double kSegmentMinHeight = 28;
inline constexpr double kSegmentLabelPadding = 20;
inline constexpr double kTooFarSquared = 2500;

struct SegmentMetrics {
    double width = 0;  // of every segment
    double height = 0;
    double total = 0;  // n segments and the gaps
};

// labelWidths/labelHeights: each label's widest (bold) size.
SegmentMetrics layoutSegments(const std::vector<double>& labelWidths, const std::vector<double>& labelHeights,
                              double minWidth, double maxWidth);
// The segment (in visual order) under x: the first whose right edge is at
// or right of x; beyond the last, the last.
int closestSegmentIndex(double x, double segmentWidth, int count);
// More than 50 pixels outside the control's rectangle (offset from its
// centre).
bool draggedTooFar(QPointF offsetFromCentre, QSizeF size);

// The selection rules over value indices (not visual positions).
class TabGestures {
  public:
    void reset(int count, int groupIndex, std::set<int> disabled);
    int highlighted() const { return highlighted_; }
    int pressed() const { return pressed_; }
    bool isDraggingThumb() const { return dragOnThumb_.value_or(false) && !dragOnDisabled_; }
    bool isDisabled(int index) const { return disabled_.contains(index); }

    // A new group value from the owner: the thumb moves to it unless a
    // thumb drag is under way. Answers whether the highlight moved.
    bool setGroup(int index);
    void setDisabled(std::set<int> disabled) { disabled_ = std::move(disabled); }
    // Drag down at the value under the press.
    void down(int index);
    void update(int index, bool tooFar);
    // The value to report, if any.
    std::optional<int> end();
    void cancel();
    std::optional<int> tapUp(int index);

  private:
    int count_ = 0;
    int group_ = -1;
    int highlighted_ = -1;
    int pressed_ = -1;
    std::optional<bool> dragOnThumb_;
    bool dragOnDisabled_ = false;
    std::set<int> disabled_;
};

class SegmentedControl : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY valuesChanged)
    Q_PROPERTY(QVariant groupValue READ groupValue WRITE setGroupValue NOTIFY groupValueChanged)
    Q_PROPERTY(QVariantList disabledValues READ disabledValues WRITE setDisabledValues NOTIFY valuesChanged)
    Q_PROPERTY(double padding READ padding WRITE setPadding NOTIFY layoutChanged)
    Q_PROPERTY(double minimumWidth READ minimumWidth WRITE setMinimumWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY layoutChanged)
    Q_PROPERTY(double segmentWidth READ segmentWidth NOTIFY layoutChanged)
    Q_PROPERTY(double segmentHeight READ segmentHeight NOTIFY layoutChanged)
    Q_PROPERTY(int count READ count NOTIFY valuesChanged)
    // Per value index: its segment's left edge, its scale anchor (-1 keeps
    // the left edge, 1 the right, 0 the centre) and whether it is disabled.
    Q_PROPERTY(QVariantList segmentPositions READ segmentPositions NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList segmentAnchors READ segmentAnchors NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList disabledFlags READ disabledFlags NOTIFY valuesChanged)
    // Value indices; -1 for none.
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY stateChanged)
    Q_PROPERTY(int pressedIndex READ pressedIndex NOTIFY stateChanged)
    Q_PROPERTY(bool draggingThumb READ draggingThumb NOTIFY stateChanged)
    // The thumb's target (the highlighted segment grown by 1 on each side),
    // in the control's coordinates; empty without a highlight.
    Q_PROPERTY(QRectF thumbRect READ thumbRect NOTIFY stateChanged)
    // The thumb's scale origin: 0 centre, -1 left edge kept, 1 right edge.
    Q_PROPERTY(int thumbAnchor READ thumbAnchor NOTIFY stateChanged)
    // The thumb's spring (mass 1, stiffness 503.551, damping 44.8799:
    // critically damped) as an easing curve over its settle time.
    Q_PROPERTY(QEasingCurve springEasing READ springEasing CONSTANT)
    Q_PROPERTY(int springDuration READ springDuration CONSTANT)
  public:
    explicit SegmentedControl(QQuickItem* parent = nullptr);

    QVariantList values() const { return values_; }
    void setValues(const QVariantList& values);
    QStringList labels() const { return labels_; }
    void setLabels(const QStringList& labels);
    QVariant groupValue() const { return groupValue_; }
    void setGroupValue(const QVariant& value);
    QVariantList disabledValues() const { return disabledValues_; }
    void setDisabledValues(const QVariantList& values);
    double padding() const { return padding_; }
    void setPadding(double padding);
    double minimumWidth() const { return minimumWidth_; }
    void setMinimumWidth(double width);
    bool rightToLeft() const { return rtl_; }
    void setRightToLeft(bool on);

    double segmentWidth() const { return metrics_.width; }
    double segmentHeight() const { return metrics_.height; }
    int count() const { return static_cast<int>(values_.size()); }
    int highlightedIndex() const { return gestures_.highlighted(); }
    int pressedIndex() const { return gestures_.pressed(); }
    bool draggingThumb() const { return gestures_.isDraggingThumb(); }
    QRectF thumbRect() const;
    int thumbAnchor() const;
    QEasingCurve springEasing() const;
    int springDuration() const;
    QVariantList segmentPositions() const;
    QVariantList segmentAnchors() const;
    QVariantList disabledFlags() const;

    // The left edge of a value's segment, in the control's coordinates.
    Q_INVOKABLE double segmentX(int index) const;
    // The value index under x (the control's coordinates).
    Q_INVOKABLE int indexAt(double x) const;
    Q_INVOKABLE bool isDisabled(int index) const { return gestures_.isDisabled(index); }

    // Pointer events from the handlers, in the control's coordinates.
    Q_INVOKABLE void dragDown(double x);
    Q_INVOKABLE void dragUpdate(double x, double y);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void dragCancel();
    Q_INVOKABLE void tapUp(double x);
    // Keys: one step left or right in visual order, skipping disabled ones.
    Q_INVOKABLE void step(int delta);

  signals:
    void valuesChanged();
    void groupValueChanged();
    void layoutChanged();
    void stateChanged();
    void valueChosen(const QVariant& value);

  protected:
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private:
    int indexOfValue(const QVariant& value) const;
    void rebuild();
    void report(std::optional<int> index);
    int visualToValue(int visual) const { return rtl_ ? count() - 1 - visual : visual; }
    int anchorOf(int index) const;

    QVariantList values_;
    QStringList labels_;
    QVariant groupValue_;
    QVariantList disabledValues_;
    double padding_ = 0;
    double minimumWidth_ = 0;
    bool rtl_ = false;
    SegmentMetrics metrics_;
    TabGestures gestures_;
};

}  // namespace brisel
