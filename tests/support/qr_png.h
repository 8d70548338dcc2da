#pragma once

// A QR code of `text` saved as a PNG at `path` (made with libqrencode, 6
// pixels a module with a quiet zone of 4), for the pickers that read codes
// from pictures. Returns the path.

#include <QImage>
#include <QPainter>
#include <QString>
#include <qrencode.h>

#include <gtest/gtest.h>

namespace brisel::test {

inline QString writeQrPng(const QString& path, const QByteArray& text) {
    QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    EXPECT_NE(code, nullptr);
    if (!code) return path;
    const int scale = 6, quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1) {
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
            }
        }
    }
    painter.end();
    QRcode_free(code);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

}  // namespace brisel::test
