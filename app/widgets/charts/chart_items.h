#pragma once

// The drawn charts: `LineChart` (a smooth line with a gradient under it,
// moving point by point from one series to the next) and `DonutChart` (a
// ring of arcs weighted on a log scale). Both repaint only when their data
// or their transition change, never per frame on their own.

#include <QColor>
#include <QLinearGradient>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace brisel {

class LineChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Points as {x, y} objects or QPointF values; every assignment is a new
    // series and restarts the transition.
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Transition time in milliseconds; 0 shows a new series at once.
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool gradient READ gradient WRITE setGradient NOTIFY gradientChanged)
    // Paints so far (tests and frame checks).
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)
  public:
    explicit LineChart(QQuickItem* parent = nullptr);

    QVariantList points() const { return points_; }
    void setPoints(const QVariantList& points);
    // The same from C++.
    void setSeries(const std::vector<QPointF>& points);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    int duration() const { return duration_; }
    void setDuration(int ms);
    bool gradient() const { return gradient_; }
    void setGradient(bool on);
    int paintCount() const { return paintCount_; }

    double progress() const { return progress_; }
    const std::vector<QPointF>& previousSeries() const { return previous_; }
    const std::vector<QPointF>& currentSeries() const { return current_; }

    void paint(QPainter* painter) override;

  signals:
    void pointsChanged();
    void colorChanged();
    void durationChanged();
    void gradientChanged();
    void painted();

  private:
    QVariantList points_;
    std::vector<QPointF> previous_;
    std::vector<QPointF> current_;
    QColor color_{Qt::black};
    int duration_ = 0;
    bool gradient_ = true;
    bool started_ = false;
    double progress_ = 1;
    QVariantAnimation animation_;
    std::optional<QLinearGradient> shader_;
    QSizeF shaderSize_;
    QColor shaderColor_;
    int paintCount_ = 0;
};

class DonutChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Items as {value, color} objects; every assignment restarts the
    // transition from the list given before. (`data` is taken by Item.)
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)
  public:
    explicit DonutChart(QQuickItem* parent = nullptr);

    QVariantList items() const { return items_; }
    void setItems(const QVariantList& items);
    int duration() const { return duration_; }
    void setDuration(int ms);
    double textScale() const { return textScale_; }
    void setTextScale(double scale);
    int paintCount() const { return paintCount_; }

    // The weights drawn now (value + 1 each, moved on the log scale).
    std::vector<double> shownWeights() const;

    void paint(QPainter* painter) override;

  signals:
    void itemsChanged();
    void durationChanged();
    void textScaleChanged();
    void painted();

  private:
    struct Entry {
        double weight = 1;
        QColor color;
    };
    static std::vector<Entry> entriesOf(const QVariantList& data);

    QVariantList items_;
    std::vector<Entry> old_;
    std::vector<Entry> current_;
    int duration_ = 300;
    bool started_ = false;
    double textScale_ = 1;
    double progress_ = 1;
    QVariantAnimation animation_;
    int paintCount_ = 0;
};

}  // namespace brisel
