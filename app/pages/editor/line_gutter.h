#pragma once

// The code editor's gutter: line numbers and fold markers beside a TextEdit,
// drawn from the document layout's block geometry for the visible lines only.
// A press on a marker folds or unfolds its range.

#include "app/pages/editor/code_document.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brisel {

class LineGutter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::CodeDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // The editor's scroll position and the text's offset inside the editor.
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY geometryInputChanged)
    Q_PROPERTY(qreal textTop READ textTop WRITE setTextTop NOTIFY geometryInputChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(QColor markerColor READ markerColor WRITE setMarkerColor NOTIFY lookChanged)
    // The width the numbers of this document need, with the marker column.
    Q_PROPERTY(qreal neededWidth READ neededWidth NOTIFY neededWidthChanged)
    // Lines drawn by the last paint (for tests): their numbers from 1.
    Q_PROPERTY(QList<int> paintedLines READ paintedLines NOTIFY painted)
  public:
    static constexpr qreal kMarkerWidth = 20;

    explicit LineGutter(QQuickItem* parent = nullptr);

    CodeDocument* document() const { return document_; }
    void setDocument(CodeDocument* document);
    qreal contentY() const { return contentY_; }
    void setContentY(qreal y);
    qreal textTop() const { return textTop_; }
    void setTextTop(qreal y);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor markerColor() const { return markerColor_; }
    void setMarkerColor(const QColor& color);
    qreal neededWidth() const;
    QList<int> paintedLines() const { return paintedLines_; }

    // The lines that show between y and y + height of the text, in order,
    // each with its top in the text's coordinates: what a paint draws.
    struct VisibleLine {
        int block = 0;
        qreal top = 0;
        qreal height = 0;
    };
    std::vector<VisibleLine> visibleLines(qreal from, qreal to) const;

    void paint(QPainter* painter) override;

  signals:
    void documentChanged();
    void geometryInputChanged();
    void lookChanged();
    void neededWidthChanged();
    void painted();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QPointer<CodeDocument> document_;
    qreal contentY_ = 0;
    qreal textTop_ = 0;
    QFont font_;
    QColor color_{0x9E, 0x9E, 0x9E};
    QColor markerColor_{0x61, 0x61, 0x61};
    int digits_ = 1;
    QList<int> paintedLines_;
};

}  // namespace brisel
