#pragma once

// What the initialisation error screen copies: the error and its stack trace
// in one text, put on the clipboard whole (not only the part in view).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisel {

// "=== ERROR ===\n<error>\n\n=== STACK TRACE ===\n<trace>".
QString initErrorDetailsText(const QString& error, const QString& stackTrace);

class InitErrorDetails : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // Puts the details on the clipboard.
    Q_INVOKABLE void copy(const QString& error, const QString& stackTrace) const;
};

}  // namespace brisel
