import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The controls' busy indicator, turning only while the client draws frames:
// `busy` says whether the work it stands for is running.
BusyIndicator {
    property bool busy: true

    running: busy && ViewEnvironment.framesAllowed
}
