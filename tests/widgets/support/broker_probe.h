#pragma once

// A dialog broker for the Qt Quick tests: asks from QML as the client's
// logic asks from C++, and keeps each answer ("true", "false" or "none")
// in the order they came.

#include "app/state/dialog_broker.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace brisel::test {

class BrokerProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::DialogBroker* broker READ broker CONSTANT)
    Q_PROPERTY(QStringList answers READ answers NOTIFY answersChanged)
  public:
    explicit BrokerProbe(QObject* parent = nullptr);

    DialogBroker* broker() { return &broker_; }
    QStringList answers() const { return answers_; }

    // request: kind ("message", "disclaimer", "list"), title, message (plain
    // text, shown as typed), buttons [{text, value}], rows [{title,
    // subtitle}], dismissible, blur. Answers the request's id.
    Q_INVOKABLE int ask(const QVariantMap& request);

  signals:
    void answersChanged();

  private:
    QStringList answers_;
    // Goes first, answering what is still open.
    DialogBroker broker_;
};

}  // namespace brisel::test
