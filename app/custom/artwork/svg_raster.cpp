// Rasterises one SVG picture to a PNG (an ICO when the output's name ends
// in .ico) of the given pixel size:
//   brisel_svg_raster <in.svg> <out.png|out.ico> <width> <height> [round]
// The picture is scaled to fill the size ("round": cut to the inscribed
// circle); the file is written atomically.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const bool round = argc == 6 && QByteArray(argv[5]) == "round";
    if (argc != 5 && !round) {
        std::fprintf(stderr, "usage: brisel_svg_raster <in.svg> <out.png> <width> <height> [round]\n");
        return 2;
    }
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "brisel_svg_raster: bad size %s x %s\n", argv[3], argv[4]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "brisel_svg_raster: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (round) {
            QPainterPath circle;
            circle.addEllipse(QRectF(0, 0, width, height));
            painter.setClipPath(circle);
        }
        renderer.render(&painter);
    }
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) ||
        !image.save(&file, QByteArray(argv[2]).endsWith(".ico") ? "ICO" : "PNG") || !file.commit()) {
        std::fprintf(stderr, "brisel_svg_raster: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
