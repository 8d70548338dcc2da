#pragma once

// The checks of a rendered view: the picture is not blank, no visible text
// shows a glyph no font has (glyph index 0 after fallback), nothing is still
// moving in or out, and nothing is drawn as under the pointer.

#include <QImage>
#include <QString>
#include <QStringList>

class QObject;
class QQuickItem;

namespace brisel::shots {

// Whether the picture shows anything: at least a few colours, and no single
// colour covering nearly all of it.
bool isBlank(const QImage& image);

// The visible texts under `root` that lay out with a missing glyph, as
// "objectName: text" lines.
QStringList missingGlyphs(QQuickItem* root);

// What under `root` (a window) is still in a transition: a shown popup not
// yet opened, a page stack moving a page, a view scrolling, a list sliding
// to its current item (a swipe view turning its page), an open route whose
// page still reveals the page below (a container transform growing or
// shrinking) or runs its exit, a container transform not yet settled, the
// message bar fading in or out. One line each; empty when the view stands
// still.
QStringList moving(QObject* root);

// What under `root` is drawn in its hover state: a control, a mouse area or
// a hover handler that says the pointer is over it. One line each.
QStringList hovered(QObject* root);

}  // namespace brisel::shots
