#pragma once

// The icons of the views: one table from the names the views use to the code
// points of the Material Icons font (Debian's
// fonts-material-design-icons-iconfont). QML draws them through `Icon`.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisel {

// The font family the glyphs belong to.
inline constexpr const char* kIconFamily = "Material Icons";

class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  public:
    using QObject::QObject;
    QString family() const { return QString::fromLatin1(kIconFamily); }
    QString placeholder() const;
    // The glyph of a named icon; an unknown name logs a warning and gives the
    // placeholder (the picture glyph), never an empty text.
    Q_INVOKABLE QString glyph(const QString& name) const;
};

}  // namespace brisel
