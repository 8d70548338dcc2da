/*
 * Turns hue, chroma and tone into the colours, tiles and painted tracks of a colour picker, and
 * makes generated schemes and a usage line available to QML. The picker's truth is the hue, chroma
 * and tone triple: the colour is solved from it after each pick, and an incoming colour is
 * converted back only once, before any pick. Picks are clamped and end in `picked`, which
 * announces the new state before the new colour. The layout and usage functions hold no state, and
 * `ColorSchemes` wraps their results in maps.
 */
#include "app/widgets/palette/palette_model.h"

#include "app/color/harmonize.h"
#include "app/color/hct.h"
#include "app/common/date_ext.h"
#include "app/common/num_ext.h"
#include "app/enum/enum_support.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace brisel {

namespace {

// `step` only decides the count; the cells then stretch or shrink to fill the row with gaps of 8.
// Width 400 at step 40 gives 10 cells of (400 - 72) / 10 = 32.8. A non-finite width counts as 0,
// and at least one cell per row keeps the division from zero.
FlowCells flow(double width, double step, int most) {
    FlowCells f;
    const double w = std::isfinite(width) ? std::max(0.0, width) : 0.0;
    f.perRow = std::clamp(static_cast<int>(std::floor(w / step)), 1, most);
    f.size = std::max(0.0, (w - (f.perRow - 1) * 8.0) / f.perRow);
    return f;
}

QColor hct(double hue, double chroma, double tone) {
    return QColor::fromRgba(color::solveToArgb(hue, chroma, tone));
}

constexpr color::Argb kDefaultSeed = 0xFFFFB700u;

}  // namespace

FlowCells toneTiles(double width) { return flow(width, 40, 11); }
FlowCells schemeSwatches(double width) { return flow(width, 68, 8); }

// 49.6 rounds to 50 and marks that tile; 54 marks none. The range check is needed because -10 and
// 110 are multiples of ten too.
std::optional<int> markedTone(double tone) {
    const double r = std::round(tone);  // halves away from zero
    const int t = static_cast<int>(r);
    if (t % 10 != 0 || t < 0 || t > 100) return std::nullopt;
    return t;
}

QColor toneLabelColor(int tone) { return tone > 50 ? QColor(Qt::black) : QColor(Qt::white); }

QString showTraffic(double bytes) { return NumExt::trafficText(bytes); }

SubscriptionUsage subscriptionUsage(qint64 upload, qint64 download, qint64 total, qint64 expire,
                                    const QString& longTerm) {
    SubscriptionUsage u;
    // Without a positive total there is no ratio, so the fill stays 0 and the text empty.
    if (total <= 0) return u;
    // Added as doubles, because the sum of two large qint64 counts could overflow.
    const double used = static_cast<double>(upload) + static_cast<double>(download);
    // Use beyond the total only fills the bar: 30 up and 90 down of 100 give 1.0, while the text
    // still shows 120 as used.
    u.fill = std::clamp(used / static_cast<double>(total), 0.0, 1.0);
    const QString expiry =
        expire == 0
            ? longTerm
            : QDateTime::fromSecsSinceEpoch(expire).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    u.text = showTraffic(used) + QStringLiteral(" / ") + showTraffic(static_cast<double>(total)) +
             QStringLiteral(" · ") + expiry;
    return u;
}

// ---------------------------------------------------------------------------
// PaletteState

PaletteState::PaletteState(QObject* parent) : QObject(parent) {}

void PaletteState::setColor(const QColor& c) {
    if (!initialised_ && c.isValid()) {
        // The starting colour sets the state once; later writes only show.
        initialised_ = true;
        // The alpha is forced to opaque, so a translucent start gives the same state as its solid
        // form.
        const color::Hct h = color::Hct::fromArgb(c.rgba() | 0xFF000000u);
        hue_ = h.hue();
        chroma_ = h.chroma();
        tone_ = h.tone();
        emit stateChanged();
    }
    // Different states can solve to the same colour, so `stateChanged` may come without
    // `colorChanged`. Stopping here also ends the loop when a binding writes the colour back.
    if (c == color_) return;
    color_ = c;
    emit colorChanged();
}

double PaletteState::chromaSliderValue() const { return std::clamp(chroma_, 0.0, 150.0); }
// Both thumbs use a fixed tone of 80, so choosing a tone leaves them alone.
QColor PaletteState::hueThumbColor() const { return hct(hue_, 100, 80); }
QColor PaletteState::chromaThumbColor() const { return hct(hue_, chroma_, 80); }

QVariantList PaletteState::tiles() const {
    QVariantList out;
    // An empty `marked` compares unequal to each tone below, so then no tile is marked.
    const std::optional<int> marked = markedTone(tone_);
    for (int t = 0; t <= 100; t += 10) {
        out.append(QVariantMap{{QStringLiteral("tone"), t},
                               {QStringLiteral("color"), hct(hue_, chroma_, t)},
                               {QStringLiteral("labelColor"), toneLabelColor(t)},
                               {QStringLiteral("marked"), marked == t}});
    }
    return out;
}

QColor PaletteState::toColor() const { return hct(hue_, chroma_, tone_); }

void PaletteState::startAt(double hue, double chroma, double tone) {
    hue_ = std::clamp(hue, 0.0, 360.0);
    chroma_ = std::clamp(chroma, 0.0, 150.0);
    tone_ = std::clamp(tone, 0.0, 100.0);
    picked();
}

void PaletteState::setHue(double value) {
    hue_ = std::clamp(value, 0.0, 360.0);
    picked();
}

void PaletteState::setChroma(double value) {
    chroma_ = std::clamp(value, 0.0, 150.0);
    picked();
}

void PaletteState::selectTone(double value) {
    tone_ = std::clamp(value, 0.0, 100.0);
    picked();
}

// `initialised_` has to be set before `setColor`; otherwise a first pick would be converted back
// from its solved colour, and a grey would lose the chosen hue.
void PaletteState::picked() {
    emit stateChanged();
    initialised_ = true;
    setColor(toColor());
}

// ---------------------------------------------------------------------------
// HctTrack

HctTrack::HctTrack(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The properties are plain members without setters, so their shared signal is what asks for
    // the repaint.
    connect(this, &HctTrack::changed, this, [this] { update(); });
}

// Both ranges include their ends: i = 49 lands on chroma 150, and hue 360 repeats the colour of
// hue 0.
QList<QColor> HctTrack::stops(bool chromaTrack, double hue) {
    QList<QColor> out;
    if (chromaTrack) {
        for (int i = 0; i < 50; ++i) out.append(hct(hue, i / 49.0 * 150.0, 60));
    } else {
        for (int h = 0; h <= 360; h += 10) out.append(hct(h, 100, 60));
    }
    return out;
}

void HctTrack::paint(QPainter* painter) {
    const double th = trackHeight_;
    const QRectF rect(0, (height() - th) / 2, width(), th);
    if (rect.width() <= 0 || rect.height() <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QList<QColor> colours = stops(chromaTrack_, hue_);
    QLinearGradient g(rect.left(), 0, rect.right(), 0);
    for (qsizetype i = 0; i < colours.size(); ++i) {
        // Dividing by the count less one puts the first stop at 0 and the last at 1.
        g.setColorAt(static_cast<double>(i) / static_cast<double>(colours.size() - 1), colours[i]);
    }
    QPainterPath track;
    track.addRoundedRect(rect, 12, 12);
    painter->fillPath(track, g);
    QPainterPath rim;
    // Drawn one pixel inside the track, so the whole width of the stroke stays within it.
    rim.addRoundedRect(rect.adjusted(1, 1, -1, -1), 12, 12);
    painter->strokePath(rim, QPen(QColor(255, 255, 255, 89), 1));
    painter->setPen(QPen(QColor(0, 0, 0, 31), 1));
    // The line stops 12 short of each side, where the rounded corners begin.
    painter->drawLine(QPointF(rect.left() + 12, rect.bottom() - 2),
                      QPointF(rect.right() - 12, rect.bottom() - 2));
}

// ---------------------------------------------------------------------------
// ColorSchemes

QStringList ColorSchemes::variants() const {
    QStringList out;
    for (std::string_view n : EnumTraits<SchemeVariant>::names)
        out << QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
    return out;
}

color::ColorScheme ColorSchemes::generate(const QVariant& given, bool dark, const QString& variant) const {
    // Only a colour or a string is converted. Other values, and strings that name no colour, leave
    // the seed invalid and lead to the system colour.
    const QColor seed =
        given.metaType() == QMetaType::fromType<QColor>() || given.typeId() == QMetaType::QString
            ? given.value<QColor>()
            : QColor();
    SchemeVariant v = SchemeVariant::content;
    const QStringList names = variants();
    // The index is cast straight to the enum, so the order of the names must match the enum's
    // values.
    if (const qsizetype i = names.indexOf(variant); i >= 0) v = static_cast<SchemeVariant>(i);
    const color::Argb argb = seed.isValid() ? (seed.rgba() | 0xFF000000u) : systemColor().rgba();
    return color::generateColorScheme(argb, dark ? Brightness::dark : Brightness::light, v);
}

QColor ColorSchemes::systemColor() const {
    return QColor::fromRgba(color::platformHighlightColor().value_or(kDefaultSeed));
}

QVariantMap ColorSchemes::subscriptionUsage(double upload, double download, double total, double expire,
                                            const QString& longTerm) const {
    // QML passes numbers as doubles; the casts drop any fraction.
    const SubscriptionUsage u =
        brisel::subscriptionUsage(static_cast<qint64>(upload), static_cast<qint64>(download),
                                  static_cast<qint64>(total), static_cast<qint64>(expire), longTerm);
    return {{QStringLiteral("fill"), u.fill}, {QStringLiteral("text"), u.text}};
}

QVariantMap ColorSchemes::toneTiles(double width) const {
    const FlowCells f = brisel::toneTiles(width);
    return {{QStringLiteral("perRow"), f.perRow}, {QStringLiteral("size"), f.size}};
}

QVariantMap ColorSchemes::schemeSwatches(double width) const {
    const FlowCells f = brisel::schemeSwatches(width);
    return {{QStringLiteral("perRow"), f.perRow}, {QStringLiteral("size"), f.size}};
}

}  // namespace brisel
