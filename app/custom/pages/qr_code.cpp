/*
 * Encodes text into a small grayscale image and paints that image scaled to the item. setText()
 * encodes once and keeps the result in symbol_, so paint() only reads it, and a change of size,
 * quiet zone or colour needs no new encoding.
 */
#include "app/custom/pages/qr_code.h"

#include <QPainter>
#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace brisel {

namespace qr {

QImage encode(const QString& text) {
    if (text.isEmpty()) return {};
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    // libqrencode returns null when it cannot encode the data; the deleter is not called on null.
    if (!code || code->width <= 0) return {};
    const int width = code->width;
    QImage image(width, width, QImage::Format_Grayscale8);
    for (int y = 0; y < width; ++y) {
        // QImage pads each row to a multiple of 4 bytes, so a 21-pixel row takes 24 and the rows
        // can't be filled as one block.
        uchar* line = image.scanLine(y);
        // Only the lowest bit of a module byte holds its colour; the higher bits are flags.
        for (int x = 0; x < width; ++x) line[x] = (code->data[y * width + x] & 1) ? 0 : 255;
    }
    return image;
}

}  // namespace qr

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void QrCodeItem::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    // Must precede textChanged, which also announces modules(), read from symbol_.
    symbol_ = qr::encode(text_);
    emit textChanged();
    update();
}

void QrCodeItem::setQuietZone(int modules) {
    modules = std::max(0, modules);
    if (quietZone_ == modules) return;
    quietZone_ = modules;
    emit quietZoneChanged();
    update();
}

void QrCodeItem::setBackground(const QColor& color) {
    if (background_ == color) return;
    background_ = color;
    emit backgroundChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (symbol_.isNull() || side <= 0) return;
    const int count = symbol_.width() + 2 * quietZone_;
    // 21 modules and a quiet zone of 2 make 25; a side of 110 gives 4.4 per module, with edges at
    // 0, 4, 9, 13, 18, 22, so widths alternate between 4 and 5.
    const double module = side / count;
    const double left = std::round((width() - side) / 2);
    const double top = std::round((height() - side) / 2);
    // Module i spans [round(i * m), round((i + 1) * m)): whole pixels, no gaps.
    auto edge = [module](int i) { return std::round(i * module); };
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRectF(left, top, std::round(side), std::round(side)), background_);
    for (int y = 0; y < symbol_.height(); ++y) {
        const uchar* line = symbol_.constScanLine(y);
        const double y0 = top + edge(y + quietZone_);
        const double y1 = top + edge(y + quietZone_ + 1);
        int x = 0;
        while (x < symbol_.width()) {
            if (line[x] != 0) {
                ++x;
                continue;
            }
            // Neighbouring black modules are drawn as one rectangle, which saves fill calls.
            const int run = x;
            while (x < symbol_.width() && line[x] == 0) ++x;
            painter->fillRect(QRectF(left + edge(run + quietZone_), y0,
                                     edge(x + quietZone_) - edge(run + quietZone_), y1 - y0),
                              Qt::black);
        }
    }
}

}  // namespace brisel
