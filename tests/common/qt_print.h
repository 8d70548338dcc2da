/*
 * Gives GoogleTest PrintTo overloads, found by argument-dependent lookup in Qt's namespace, that
 * quote a text and bracket a list.
 */
#pragma once

// Readable GoogleTest output for Qt texts.

#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (const auto& text : list) {
        *os << '"' << text.toStdString() << "\" ";
    }
    *os << ']';
}
QT_END_NAMESPACE
