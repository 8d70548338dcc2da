#pragma once

// The seeded global state seen from the Qt Quick tests: what the shell and
// the client's logic do in C++ (the window reporting its size, a message
// asked for through the global state), with each answer kept as "true",
// "false" or "none".

#include <QObject>
#include <QStringList>

namespace brisel::test {

class StateProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList answers READ answers NOTIFY answersChanged)
  public:
    explicit StateProbe(QObject* parent = nullptr);

    QStringList answers() const { return answers_; }

    // The view size the window reports to the global state.
    Q_INVOKABLE void setViewSize(double width, double height);
    // GlobalState::showMessage with its default buttons.
    Q_INVOKABLE void showMessage(const QString& message, bool dismissible = true);
    // GlobalState::showDisclaimer.
    Q_INVOKABLE void showDisclaimer();

  signals:
    void answersChanged();

  private:
    void record(const QString& answer);
    QStringList answers_;
};

}  // namespace brisel::test
