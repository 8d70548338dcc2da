#pragma once

// The seeded global state seen from the Qt Quick tests: what the shell and
// the client's logic do in C++ (the window reporting its size, a message
// asked for through the global state, an updating flag set from the core's
// events, a file the core puts in the home folder), with each answer kept
// as "true", "false" or "none".

#include "app/state/cell.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <string>

namespace brisel::test {

class StateProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList answers READ answers NOTIFY answersChanged)
    // The short notices the global state showed since this probe was made.
    Q_PROPERTY(QStringList notices READ notices NOTIFY noticesChanged)
  public:
    explicit StateProbe(QObject* parent = nullptr);

    QStringList answers() const { return answers_; }
    QStringList notices() const { return notices_; }

    // The view size the window reports to the global state.
    Q_INVOKABLE void setViewSize(double width, double height);
    // GlobalState::showMessage with its default buttons.
    Q_INVOKABLE void showMessage(const QString& message, bool dismissible = true);
    // GlobalState::showDisclaimer.
    Q_INVOKABLE void showDisclaimer();
    // An updating flag as the shell sets it from the core's events (for
    // example "geo_resource_GEOIP").
    Q_INVOKABLE void setUpdating(const QString& key, bool updating);
    // A file of `size` bytes in the home folder, last modified at
    // `modifiedMs` (milliseconds since the epoch, UTC); false when it could
    // not be written.
    Q_INVOKABLE bool writeHomeFile(const QString& name, qint64 size, double modifiedMs);
    // The same in the scripts folder, and whether such a file is there.
    Q_INVOKABLE bool writeScriptFile(const QString& name, double modifiedMs);
    Q_INVOKABLE bool scriptFileExists(const QString& name) const;

  signals:
    void answersChanged();
    void noticesChanged();

  private:
    void record(const QString& answer);
    QStringList answers_;
    QStringList notices_;
    std::map<std::string, std::shared_ptr<Cell<bool>>> updating_;
};

}  // namespace brisel::test
