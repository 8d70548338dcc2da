#include "tests/shots/shot_checks.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QMetaObject>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace brisel::shots {

bool isBlank(const QImage& image) {
    if (image.isNull()) return true;
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> counts;
    const int step = std::max(1, std::min(img.width(), img.height()) / 200);
    qint64 total = 0;
    for (int y = 0; y < img.height(); y += step) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += step) {
            ++counts[line[x]];
            ++total;
        }
    }
    qint64 most = 0;
    for (qint64 c : counts) most = std::max(most, c);
    return counts.size() < 4 || most > total * 995 / 1000;
}

namespace {

bool layoutMissesGlyph(QTextLayout& layout) {
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 index : run.glyphIndexes()) {
            if (index == 0) return true;
        }
    }
    return false;
}

bool textMissesGlyph(const QString& text, const QFont& font, bool rich) {
    if (text.trimmed().isEmpty()) return false;
    if (!rich) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        while (layout.createLine().isValid()) {
        }
        layout.endLayout();
        return layoutMissesGlyph(layout);
    }
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setHtml(text);
    doc.documentLayout();  // lays every block out
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (QTextLayout* layout = block.layout(); layout && layoutMissesGlyph(*layout)) return true;
    }
    return false;
}

void walk(QQuickItem* item, QStringList& out) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    // The in-app browser's web view: the engine's own items, whose types
    // the checks of the sanitizer build cannot see into, and a page drawn
    // by the engine rather than by text items.
    if (item->objectName() == QLatin1String("browserViewLoader")) return;
    const bool isText =
        item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    if (isText) {
        const QString text = item->property("text").toString();
        const QFont font = item->property("font").value<QFont>();
        const int format = item->property("textFormat").toInt();
        // Text.RichText is 1; StyledText 2 is also markup.
        const bool rich = format == 1 || format == 2 || (format == 3 && Qt::mightBeRichText(text));
        if (textMissesGlyph(text, font, rich)) {
            out.append(QStringLiteral("%1: %2").arg(item->objectName(), text.left(80)));
        }
    }
    for (QQuickItem* child : item->childItems()) walk(child, out);
}

}  // namespace

QStringList missingGlyphs(QQuickItem* root) {
    QStringList out;
    if (root) walk(root, out);
    return out;
}

namespace {

QString describe(const QObject* o) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName());
}

// Whether `o` has a property `name` that reads true.
bool says(const QObject* o, const char* name) {
    return o->metaObject()->indexOfProperty(name) >= 0 && o->property(name).toBool();
}

// Whether `item` and every item above it are visible.
bool shown(const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() <= 0) return false;
    }
    return true;
}

// Whether a list that keeps its current item at a fixed place (a swipe
// view's pages, a carousel) is still on its way there: a change of the
// current item animates the list's content rather than moving it by hand,
// so the list does not say it is moving.
bool sliding(const QObject* list) {
    constexpr int strictlyEnforceRange = 2;
    constexpr int horizontal = 1;
    if (list->property("highlightRangeMode").toInt() != strictlyEnforceRange) return false;
    const auto* current = list->property("currentItem").value<QQuickItem*>();
    if (!current) return false;
    const bool across = list->property("orientation").toInt() == horizontal;
    const qreal at = across ? current->x() - list->property("contentX").toReal()
                            : current->y() - list->property("contentY").toReal();
    return std::abs(at - list->property("preferredHighlightBegin").toReal()) > 0.5;
}

}  // namespace

QStringList moving(QObject* root) {
    QStringList out;
    if (!root) return out;
    for (QObject* o : root->findChildren<QObject*>()) {
        if (o->inherits("QQuickPopup") && says(o, "visible") && !says(o, "opened")) {
            out.append(QStringLiteral("a popup opening or closing: ") + describe(o));
        } else if (o->inherits("QQuickStackView") && says(o, "busy")) {
            out.append(QStringLiteral("a page stack moving a page: ") + describe(o));
        } else if (o->inherits("brisel::RouteHandle") && says(o, "open") &&
                   (says(o, "revealsBelow") || says(o, "closing"))) {
            out.append(QStringLiteral("a page in its entrance or exit: ") + o->property("name").toString());
        } else if (o->objectName() == QLatin1String("messageBar") && qobject_cast<QQuickItem*>(o) &&
                   shown(qobject_cast<QQuickItem*>(o)->parentItem()) &&
                   qobject_cast<QQuickItem*>(o)->opacity() < 1) {
            // Fading in or out; shown, it is opaque.
            out.append(QStringLiteral("the message bar fading"));
        } else if (o->inherits("QQuickFlickable") && says(o, "moving")) {
            out.append(QStringLiteral("a view scrolling: ") + describe(o));
        } else if (o->inherits("QQuickListView") && sliding(o)) {
            out.append(QStringLiteral("a list sliding to its current item: ") + describe(o));
        } else if (o->objectName() == QLatin1String("containerRoute") &&
                   o->metaObject()->indexOfProperty("settled") >= 0 && !says(o, "settled")) {
            out.append(QStringLiteral("a container transform not settled"));
        }
    }
    return out;
}

QStringList hovered(QObject* root) {
    QStringList out;
    if (!root) return out;
    for (QObject* o : root->findChildren<QObject*>()) {
        bool over = false;
        if (o->inherits("QQuickControl") || o->inherits("QQuickHoverHandler")) {
            over = says(o, "hovered");
        } else if (o->inherits("QQuickMouseArea")) {
            over = says(o, "containsMouse");
        }
        if (!over) continue;
        // A hover handler belongs to the item it is declared in.
        const auto* item = qobject_cast<const QQuickItem*>(o);
        if (!item) item = qobject_cast<const QQuickItem*>(o->parent());
        if (item && !shown(item)) continue;
        out.append(describe(o));
    }
    return out;
}

}  // namespace brisel::shots
