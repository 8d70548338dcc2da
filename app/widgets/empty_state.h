#pragma once

// The pieces of the empty-state views: a picture of the library recoloured
// with the scheme in force (`ThemeAwareSvg`), and the rounded star drawn
// behind it (`StarBadge`, from `roundedStarPath`, which loading indicators
// reuse).

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QSvgRenderer;

namespace brisel {

class ThemeHelpers;

struct StarShape {
    int points = 5;
    double innerRadius = 0.5;   // valleys as a share of the tips' radius
    double pointRounding = 0;   // 0 sharp .. 1 fully rounded tips
    double valleyRounding = 0;  // 0 sharp .. 1 fully rounded valleys
    double rotation = 0;        // radians
    double squash = 0;          // 0 regular star in the shorter side .. 1 stretched to the box
};

// The star's outline inside `box`.
QPainterPath roundedStarPath(const StarShape& shape, const QRectF& box);

// Reads a picture of the module (images/empty/<name>.svg) and draws it with
// its four colour codes replaced by the scheme's colours.
class ThemeAwareSvg : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The picture could not be read or drawn.
    Q_PROPERTY(bool failed READ failed NOTIFY loaded)
  public:
    explicit ThemeAwareSvg(QQuickItem* parent = nullptr);
    ~ThemeAwareSvg() override;

    QString name() const { return name_; }
    void setName(const QString& name);
    bool failed() const { return failed_; }
    void paint(QPainter* painter) override;

  signals:
    void nameChanged();
    void loaded();

  protected:
    void componentComplete() override;

  private:
    void reload();

    QPointer<ThemeHelpers> theme_;
    std::unique_ptr<QSvgRenderer> renderer_;
    QString name_;
    bool failed_ = false;
};

class StarBadge : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int points MEMBER points_ NOTIFY changed)
    Q_PROPERTY(double innerRadius MEMBER innerRadius_ NOTIFY changed)
    Q_PROPERTY(double pointRounding MEMBER pointRounding_ NOTIFY changed)
    Q_PROPERTY(double valleyRounding MEMBER valleyRounding_ NOTIFY changed)
    Q_PROPERTY(double starRotation MEMBER starRotation_ NOTIFY changed)
    Q_PROPERTY(double squash MEMBER squash_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
  public:
    explicit StarBadge(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

  signals:
    void changed();

  private:
    int points_ = 5;
    double innerRadius_ = 0.5;
    double pointRounding_ = 0;
    double valleyRounding_ = 0;
    double starRotation_ = 0;
    double squash_ = 0;
    QColor color_;
};

}  // namespace brisel
