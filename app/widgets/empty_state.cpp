/*
 * Draws the pictures of empty pages and star-shaped badges. ThemeAwareSvg loads an SVG by name,
 * recolours its text for the current scheme and keeps the renderer for painting; a new name or
 * theme loads it again. StarBadge keeps no path: each paint builds one with roundedStarPath() from
 * the current settings and item size.
 */
#include "app/widgets/empty_state.h"

#include "app/theme/view_utils.h"
#include "app/widgets/texts.h"

#include <QFile>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>
#include <QtQml/qqml.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace brisel {

QPainterPath roundedStarPath(const StarShape& shape, const QRectF& box) {
    // Out-of-range settings are pulled into range instead of refused; two tips, so four corners,
    // is the least.
    const int n = std::max(shape.points, 2);
    const double inner = std::clamp(shape.innerRadius, 0.0, 1.0);
    const double side = std::min(box.width(), box.height());
    const double squash = std::clamp(shape.squash, 0.0, 1.0);
    // Half-extents: a regular star in the shorter side, stretched toward the
    // box as the squash grows.
    const double rx = (side + (box.width() - side) * squash) / 2;
    // In a 200 by 100 box, squash 0 gives rx and ry 50, squash 0.5 gives rx 75, and squash 1 gives
    // rx 100, with ry staying 50.
    const double ry = (side + (box.height() - side) * squash) / 2;
    const QPointF c = box.center();
    std::vector<QPointF> vertices;
    std::vector<double> rounding;
    for (int i = 0; i < 2 * n; ++i) {
        const bool tip = i % 2 == 0;
        const double r = tip ? 1.0 : inner;
        // Angles are in radians, and y grows downward, so minus a quarter turn puts the first tip
        // at the top. With five tips each step is 36 degrees, alternating tip and valley.
        const double a = shape.rotation - std::numbers::pi / 2 + i * std::numbers::pi / n;
        vertices.emplace_back(c.x() + std::cos(a) * rx * r, c.y() + std::sin(a) * ry * r);
        rounding.push_back(std::clamp(tip ? shape.pointRounding : shape.valleyRounding, 0.0, 1.0));
    }
    // Each corner is cut back along both edges by its rounding share of half
    // the edge, and the cut is joined by a quadratic curve through the corner.
    const size_t m = vertices.size();
    auto lerp = [](QPointF a, QPointF b, double t) { return a + (b - a) * t; };
    QPainterPath path;
    for (size_t i = 0; i < m; ++i) {
        // Adding m first keeps the unsigned index from wrapping below zero: with ten corners,
        // corner 0 looks back to corner 9.
        const QPointF prev = vertices[(i + m - 1) % m];
        const QPointF cur = vertices[i];
        const QPointF next = vertices[(i + 1) % m];
        // At most half an edge, so the cuts from both its ends can meet in the middle but not
        // cross. Rounding 0 leaves all three curve points on the corner, which stays sharp.
        const double t = rounding[i] * 0.5;
        const QPointF in = lerp(cur, prev, t);
        const QPointF out = lerp(cur, next, t);
        if (i == 0) {
            path.moveTo(in);
        } else {
            path.lineTo(in);
        }
        path.quadTo(cur, out);
    }
    path.closeSubpath();
    return path;
}

// ---------------------------------------------------------------------------

ThemeAwareSvg::ThemeAwareSvg(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(200, 200);
    setAntialiasing(true);
}

ThemeAwareSvg::~ThemeAwareSvg() = default;

void ThemeAwareSvg::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit nameChanged();
    // Names set during creation wait for componentComplete(), which loads once with the theme at
    // hand.
    if (isComponentComplete()) reload();
}

void ThemeAwareSvg::componentComplete() {
    QQuickPaintedItem::componentComplete();
    if (QQmlEngine* engine = qmlEngine(this)) {
        const int id = qmlTypeId("Brisel.Theme", 1, 0, "Theme");
        if (id >= 0) theme_ = engine->singletonInstance<ThemeHelpers*>(id);
    }
    if (theme_) connect(theme_, &ThemeHelpers::themeChanged, this, &ThemeAwareSvg::reload);
    reload();
}

void ThemeAwareSvg::reload() {
    renderer_.reset();
    // Assumed until a valid picture is parsed, so an empty name or a file that cannot be opened
    // leaves nothing to paint.
    failed_ = true;
    QFile file(QStringLiteral(":/qt/qml/Brisel/Widgets/images/empty/%1.svg").arg(name_));
    if (!name_.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QString svg = QString::fromUtf8(file.readAll());
        // Without the theme singleton, the scheme of a default-made ThemeHelpers is used.
        const color::ColorScheme scheme = theme_ ? theme_->scheme() : ThemeHelpers().scheme();
        renderer_ = std::make_unique<QSvgRenderer>(recolorEmptyStateSvg(svg, scheme).toUtf8());
        failed_ = !renderer_->isValid();
        // After a failure the item keeps its earlier implicit size, 200 by 200 if nothing has
        // loaded yet.
        if (!failed_) setImplicitSize(renderer_->defaultSize().width(), renderer_->defaultSize().height());
    }
    if (failed_) qWarning().noquote() << "[APP] empty-state picture unreadable:" << name_;
    // Emitted after a failure as well, so listeners cannot take it as success.
    emit loaded();
    update();
}

void ThemeAwareSvg::paint(QPainter* painter) {
    if (renderer_ && !failed_) renderer_->render(painter, QRectF(0, 0, width(), height()));
}

// ---------------------------------------------------------------------------

StarBadge::StarBadge(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // A painted item is not redrawn by itself when a member changes, so the signal has to request
    // it.
    connect(this, &StarBadge::changed, this, [this] { update(); });
}

void StarBadge::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    painter->drawPath(
        roundedStarPath({points_, innerRadius_, pointRounding_, valleyRounding_, starRotation_, squash_},
                        QRectF(0, 0, width(), height())));
}

}  // namespace brisel
