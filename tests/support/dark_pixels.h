#pragma once

// How much of a picture's area is drawn in dark ink: pixels darker than mid
// grey, the way a page's text shows up over its light background.

#include <QImage>
#include <QRect>

namespace brisel::test {

inline int darkPixels(const QImage& image, const QRect& area) {
    int dark = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) ++dark;
        }
    }
    return dark;
}

}  // namespace brisel::test
