#pragma once

// The target colours of the rule rows: DIRECT green and REJECT orange, both
// turned towards the scheme's primary colour so they sit in any generated
// scheme; MATCH and other usable targets tertiary, unusable ones the error
// colour.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisel::overwrite {

class RuleColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    explicit RuleColors(QObject* parent = nullptr) : QObject(parent) {}

    // The colour of a row's status ("direct", "reject", "match", "valid",
    // "invalid").
    Q_INVOKABLE QColor statusColor(const QString& status, const QColor& primary, const QColor& tertiary,
                                   const QColor& error) const;
};

}  // namespace brisel::overwrite
