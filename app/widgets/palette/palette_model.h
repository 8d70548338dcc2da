#pragma once

// The colour picker and the scheme parts: the tone grid and preview swatch
// geometry, the picker's state (hue, chroma and tone; the picked colour is
// solved from them), the painted slider tracks, generated schemes for a
// subtree (`ColorSchemes`) and the subscription usage line.

#include "app/color/color_scheme.h"

#include <QColor>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisel {

// Tiles or swatches in a row and their width: ⌊W / step⌋ per row clamped to
// [1, most], each (W − (n − 1) × gap) / n wide.
struct FlowCells {
    int perRow = 1;
    double size = 0;
};
FlowCells toneTiles(double width);       // step 40, at most 11, gap 8
FlowCells schemeSwatches(double width);  // step 68, at most 8, gap 8

// The tile marked for a tone: the tone rounded (halves away from zero) when
// that is a multiple of ten, else none.
std::optional<int> markedTone(double tone);
// Tone labels: black above 50, white up to 50.
QColor toneLabelColor(int tone);

// Used and total as "<used> / <total> · <expiry>" and the bar's fill.
struct SubscriptionUsage {
    double fill = 0;  // 0..1
    QString text;
};
// `longTerm` is the text for no expiry; the date is local, yyyy-MM-dd.
SubscriptionUsage subscriptionUsage(qint64 upload, qint64 download, qint64 total, qint64 expire,
                                    const QString& longTerm);
QString showTraffic(double bytes);

class PaletteState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The colour given at the start; read once, then written with each pick.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double hue READ hue NOTIFY stateChanged)
    Q_PROPERTY(double chroma READ chroma NOTIFY stateChanged)
    Q_PROPERTY(double tone READ tone NOTIFY stateChanged)
    // The chroma slider's position (the chroma limited to 0..150).
    Q_PROPERTY(double chromaSliderValue READ chromaSliderValue NOTIFY stateChanged)
    Q_PROPERTY(QColor hueThumbColor READ hueThumbColor NOTIFY stateChanged)
    Q_PROPERTY(QColor chromaThumbColor READ chromaThumbColor NOTIFY stateChanged)
    // [{tone, color, labelColor, marked}] for tones 0, 10, ..., 100.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY stateChanged)
  public:
    explicit PaletteState(QObject* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }
    double chromaSliderValue() const;
    QColor hueThumbColor() const;
    QColor chromaThumbColor() const;
    QVariantList tiles() const;

    // Starts the picker at an HCT colour (before any pick), in place of the
    // starting `color`: a grey keeps the hue asked for, which its sRGB form
    // cannot carry.
    Q_INVOKABLE void startAt(double hue, double chroma, double tone);
    Q_INVOKABLE void setHue(double value);
    Q_INVOKABLE void setChroma(double value);
    Q_INVOKABLE void selectTone(double value);
    Q_INVOKABLE QColor toColor() const;

  signals:
    void colorChanged();
    void stateChanged();

  private:
    void picked();

    QColor color_;
    bool initialised_ = false;
    double hue_ = 0;
    double chroma_ = 0;
    double tone_ = 0;
};

// A slider track painted with the colours it selects: hue (37 stops of
// HCT(h, 100, 60)) or chroma (50 stops of HCT(hue, c, 60)), rounded to 12,
// with a light rim and a dark line near the bottom.
class HctTrack : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool chromaTrack MEMBER chromaTrack_ NOTIFY changed)
    Q_PROPERTY(double hue MEMBER hue_ NOTIFY changed)
    Q_PROPERTY(double trackHeight MEMBER trackHeight_ NOTIFY changed)
  public:
    explicit HctTrack(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    // The gradient's colour stops.
    static QList<QColor> stops(bool chromaTrack, double hue);

  signals:
    void changed();

  private:
    bool chromaTrack_ = false;
    double hue_ = 0;
    double trackHeight_ = 24;
};

// Schemes generated for a part of the view (scheme boxes, the picker's
// preview) and the texts of the usage line.
class ColorSchemes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The variants' names in their order.
    Q_PROPERTY(QStringList variants READ variants CONSTANT)
  public:
    using QObject::QObject;
    QStringList variants() const;
    // The scheme from `seed` (a colour; anything else means the system
    // colour) in the brightness and variant given (a variant name; unknown:
    // content).
    Q_INVOKABLE brisel::color::ColorScheme generate(const QVariant& seed, bool dark,
                                                    const QString& variant) const;
    // The platform's seed: the desktop highlight colour, else the default.
    Q_INVOKABLE QColor systemColor() const;
    Q_INVOKABLE QVariantMap subscriptionUsage(double upload, double download, double total, double expire,
                                              const QString& longTerm) const;
    Q_INVOKABLE QVariantMap toneTiles(double width) const;
    Q_INVOKABLE QVariantMap schemeSwatches(double width) const;
};

}  // namespace brisel
