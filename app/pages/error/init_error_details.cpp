/*
 * Joins an error and its stack trace under fixed headings and replaces the clipboard's content
 * with the result.
 */
#include "app/pages/error/init_error_details.h"

#include <QClipboard>
#include <QGuiApplication>

namespace brisel {

QString initErrorDetailsText(const QString& error, const QString& stackTrace) {
    return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") +
           stackTrace;
}

void InitErrorDetails::copy(const QString& error, const QString& stackTrace) const {
    QGuiApplication::clipboard()->setText(initErrorDetailsText(error, stackTrace));
}

}  // namespace brisel
