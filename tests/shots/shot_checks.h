#pragma once

// The checks of a rendered view: the picture is not blank, and no visible
// text shows a glyph no font has (glyph index 0 after fallback).

#include <QImage>
#include <QString>
#include <QStringList>

class QQuickItem;

namespace brisel::shots {

// Whether the picture shows anything: at least a few colours, and no single
// colour covering nearly all of it.
bool isBlank(const QImage& image);

// The visible texts under `root` that lay out with a missing glyph, as
// "objectName: text" lines.
QStringList missingGlyphs(QQuickItem* root);

}  // namespace brisel::shots
