#pragma once

// Running a program with root's rights after the desktop has asked the user:
// the elevation command (pkexec unless the setting names another) is started
// with the program and its arguments, and its exit status tells whether the
// program ran or the user declined. The user-interface thread never waits
// on the prompt: the run is awaited as a coroutine. The elevated program
// inherits no open descriptor of the client but the standard three.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace brisel {

struct ElevationOptions {
    // The elevation program and any arguments it takes before the program
    // to run. Empty: BRISEL_ELEVATION_COMMAND (one program, for tests and
    // systems without pkexec), else "pkexec".
    QStringList command;

    static QStringList defaultCommand();
};

enum class ElevationOutcome {
    ran,          // the program ran with root's rights (whatever its own status)
    declined,     // the user dismissed the prompt or was not authorised
    unavailable,  // the elevation program could not be started
};

struct ElevationResult {
    ElevationOutcome outcome = ElevationOutcome::unavailable;
    // The exit status of the program (when it ran) or of the elevation
    // command; none when it did not start or ended by a signal.
    std::optional<int> exitStatus;
    // What the program or the elevation command printed (its last 4 KiB),
    // or why it could not start.
    QString output;
};

class Elevation {
  public:
    // pkexec's own exit statuses: the prompt dismissed or authorisation not
    // obtained (126), not authorised or its own failure (127). Any other
    // status is the program's.
    static constexpr int kDismissedStatus = 126;
    static constexpr int kNotAuthorisedStatus = 127;

    explicit Elevation(ElevationOptions options = {});

    // Runs `program` (an absolute path) with `arguments` elevated and
    // completes when it has ended. Never fails: a missing elevation command
    // answers `unavailable` with the reason.
    QCoro::Task<ElevationResult> run(QString program, QStringList arguments) const;

    const QStringList& command() const { return command_; }

  private:
    QStringList command_;
};

}  // namespace brisel
